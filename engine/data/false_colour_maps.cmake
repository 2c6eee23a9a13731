# The false-colour maps' published tables, compressed at development time by
# colour_maps/make_colour_maps.py and embedded unchanged.
tovra_embed_resource(ox_engine ${CMAKE_CURRENT_LIST_DIR}/colour_maps/colour_maps.txt.z
  ox::tovra::resources colourMapsZ RAW)
