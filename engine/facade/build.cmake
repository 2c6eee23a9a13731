# The notices of the libraries the engine uses travel compressed inside the
# library (Engine::thirdPartyLicenseInfo inflates them on first use).
tovra_embed_resource(ox_engine ${CMAKE_CURRENT_LIST_DIR}/third_party_notices.txt
  ox::tovra_sdk::impl::resources thirdPartyNoticesZ)
