#pragma once
// Umbrella header: the whole public interface of the scene SDK.

#include <ox/ox.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/eval_ctx.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>
#include <tovra_sdk/interfaces/iattr_info.h>
#include <tovra_sdk/interfaces/ienum_item.h>
#include <tovra_sdk/interfaces/ilayout.h>
#include <tovra_sdk/interfaces/ilib_info.h>
#include <tovra_sdk/interfaces/iinput.h>
#include <tovra_sdk/interfaces/ioutput.h>
#include <tovra_sdk/interfaces/inode.h>
#include <tovra_sdk/interfaces/iscene.h>
#include <tovra_sdk/lib_info.h>
#include <tovra_sdk/engine.h>
#include <tovra_sdk/interfaces/ipath.h>
#include <tovra_sdk/color_config.h>
#include <tovra_sdk/texture_image.h>
#include <tovra_sdk/time_zone.h>
#include <tovra_sdk/builtin_spectra.h>
#include <tovra_sdk/sun_position.h>
#include <tovra_sdk/declared_range.h>
#include <tovra_sdk/film_fit.h>
#include <tovra_sdk/obb.h>
#include <tovra_sdk/image.h>
#include <tovra_sdk/progress.h>
#include <tovra_sdk/pbr_texture_set.h>
#include <tovra_sdk/camera_navigation.h>
#include <tovra_sdk/sdk_version.h>
#include <tovra_sdk/interfaces/ivulkan_info.h>
#include <tovra_sdk/vulkan_info.h>
