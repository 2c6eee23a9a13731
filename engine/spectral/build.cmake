# Built-in spectral data: the CIE 1964 10-degree observer (1 nm rows, 360 to
# 830 nm) is carried zlib-compressed and inflated on its first use
# (engine/spectral/cie.cpp). Licence: engine/spectral/data/LICENSE.cie1964.
tovra_embed_resource(ox_engine
  ${CMAKE_CURRENT_LIST_DIR}/data/cie1964_10deg_cmf_1nm.csv
  ox::tovra::resources cie1964Cmf)
