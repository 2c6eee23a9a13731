# Built-in data of the lights: the Hosek-Wilkie sky model's published
# coefficient tables (sky configuration, sky radiance, solar radiance and limb
# darkening; eleven channels 320-720 nm), carried zlib-compressed and inflated
# on first use (engine/lights/hosek_sky.cpp). Licence (3-clause BSD):
# engine/lights/data/LICENSE.hosek.
tovra_embed_resource(ox_engine ${CMAKE_CURRENT_LIST_DIR}/data/configuration.csv
  ox::tovra::resources hosekConfiguration)
tovra_embed_resource(ox_engine ${CMAKE_CURRENT_LIST_DIR}/data/radiance.csv
  ox::tovra::resources hosekRadiance)
tovra_embed_resource(ox_engine ${CMAKE_CURRENT_LIST_DIR}/data/solar.csv
  ox::tovra::resources hosekSolar)
tovra_embed_resource(ox_engine ${CMAKE_CURRENT_LIST_DIR}/data/limb_darkening.csv
  ox::tovra::resources hosekLimbDarkening)
