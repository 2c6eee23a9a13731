// The process-wide colour configuration: colour-space names, conversions of
// single colours and of pixel buffers, and the search for an OpenColorIO file.
//
// OpenImageIO's ColorConfig does the work (through OpenColorIO when a file is
// loaded, with its own built-in spaces otherwise). The four common curves are
// computed here, in single precision, so that they do not depend on the
// configuration that happens to be loaded.

#include <tovra_sdk/color_config.h>

#include "colour/color_config_internal.h"

#include <OpenColorIO/OpenColorIO.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <ox/file.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

namespace ox::tovra {
namespace {



std::atomic<bool> g_ocioSilenced{false};

// OpenColorIO would print through its own logger; every message of the colour
// code comes from here instead.
void silenceOcio()
{
    if (g_ocioSilenced.exchange(true))
        return;
    try {
        OCIO_NAMESPACE::SetLoggingLevel(OCIO_NAMESPACE::LOGGING_LEVEL_NONE);
    } catch (...) {
    }
}

struct SharedConfig {
    OIIO::ColorConfig config{""};
    // Without an OCIO file OpenImageIO notes that it had none to read; that is
    // the normal built-in state, not an error of a later operation.
    SharedConfig() { config.geterror(); }
};

// The list cache of colorSpaces(). Guarded so that two first readers cannot
// fill it at the same time; a configuration load still requires quiet threads.
std::mutex g_listMutex;

StringVector& spaceList()
{
    static StringVector list;
    return list;
}

const StringVector& hiddenNames()
{
    static const StringVector names{String("default"), String("rgb"), String("RGB")};
    return names;
}

const StringVector& eightBitExtensions()
{
    static const StringVector exts{String("png"), String("jpg"), String("tga"), String("bmp")};
    return exts;
}

bool sameNoCase(const String& a, const char* b)
{
    return a.compare(String(b), true) == 0;
}

// ---- the four curves, in single precision ---------------------------------

float srgbDecode(float x)
{
    return x > 0.04045f ? std::pow(x * 0.94786733f + 0.052132703f, 2.4f) : x * 0.07739938f;
}

float rec709Decode(float x)
{
    return x >= 0.081f ? std::pow(x * 0.9099181f + 0.09008189f, 2.2222223f) : x * 0.22222222f;
}

float srgbEncode(float x)
{
    return x > 0.0031308f ? 1.055f * std::pow(x, 0.41666666f) - 0.055f : 12.92f * x;
}

float rec709Encode(float x)
{
    return x >= 0.018f ? 1.099f * std::pow(x, 0.45f) - 0.099f : 4.5f * x;
}

math::RgbaT<double> applyCurve(math::RgbaT<double> c, float (*curve)(float))
{
    c.r = double(curve(float(c.r)));
    c.g = double(curve(float(c.g)));
    c.b = double(curve(float(c.b)));
    return c;
}

// Both buffers hold their own pixels, packed, of one size, type and channel count.
bool sameLayout(const OIIO::ImageBuf& dst, const OIIO::ImageBuf& src)
{
    const OIIO::ImageSpec& a = dst.spec();
    const OIIO::ImageSpec& b = src.spec();
    return dst.localpixels() != nullptr && src.localpixels() != nullptr && a.width == b.width &&
           a.height == b.height && a.depth == b.depth && a.nchannels == b.nchannels && a.format == b.format &&
           a.channelformats.empty() && b.channelformats.empty() && dst.pixel_stride() == src.pixel_stride() &&
           dst.scanline_stride() == src.scanline_stride() && src.pixel_stride() == OIIO::stride_t(b.pixel_bytes()) &&
           src.scanline_stride() == OIIO::stride_t(b.scanline_bytes());
}

// Converts src into dst (which may be src itself) from one named space to
// another with the shared configuration; the common tail of every buffer
// conversion.
bool convertBuffer(OIIO::ImageBuf& dst, const OIIO::ImageBuf& src, const String& from, const String& to)
{
    bool ok = false;
    try {
        OIIO::ColorProcessorHandle processor =
            sharedColorConfig().createColorProcessor(from.buf(), to.buf(), "", "");
        if (!processor) {
            ox::logError("Cannot convert from '%s' to '%s'.", from.buf(), to.buf());
        } else if (from == to && sameLayout(dst, src)) {
            // A space into itself changes no value: the pixels are copied as
            // they are (in place, nothing is left to do).
            if (dst.localpixels() != src.localpixels())
                std::memcpy(dst.localpixels(), src.localpixels(), src.spec().image_bytes());
            ok = true;
        } else {
            ok = OIIO::ImageBufAlgo::colorconvert(dst, src, processor.get(), false, OIIO::ROI(), 0);
        }
    } catch (const std::exception& e) {
        ox::logError("Conversion from '%s' to '%s' failed: %s", from.buf(), to.buf(), e.what());
        return false;
    } catch (...) {
        return false;
    }
    if (dst.has_error()) {
        std::string text = dst.geterror(true);
        if (!text.empty())
            ox::logError("Conversion from '%s' to '%s' failed: %s", from.buf(), to.buf(), text.c_str());
    }
    return ok;
}

// Loads one configuration file (the empty name gives the built-in spaces)
// into the shared configuration and rebuilds the list.
void loadConfigFile(const String& file)
{
    {
        std::lock_guard<std::mutex> lock(g_listMutex);
        spaceList().clear();
    }
    try {
        OIIO::ColorConfig& config = sharedColorConfig();
        const bool ok = config.reset(file.buf());
        std::string text = config.geterror(true);
        // Without a file OpenImageIO notes that it had none to read: the
        // built-in spaces asked for are in place, which is no failure.
        if (!ok && !file.isEmpty() && !text.empty())
            ox::logError("OIIO failed to reset OCIO: %s", text.c_str());
    } catch (const std::exception& e) {
        ox::logError("OIIO failed to reset OCIO: %s", e.what());
    } catch (...) {
    }
    silenceOcio();
    tovra_sdk::ColorConfig::colorSpaces();
}

// A configuration file to load: the colour library opens it by name, and the
// open of a FIFO waits for a writer, so an entry that is no regular file is
// refused (and said so) and the search goes on as if it were missing.
bool isConfigFile(const Path& path)
{
    if (!path.isFile())
        return false;
    const String refusal = fs::nonRegularFileError(path.canonical());
    if (refusal.isEmpty())
        return true;
    ox::logError("%s", refusal.buf());
    return false;
}

String envValue(const String& name)
{
    const char* value = std::getenv(name.buf());
    return value ? String(value) : String();
}

} // namespace

OIIO::ColorConfig& sharedColorConfig()
{
    silenceOcio();
    static SharedConfig shared;
    return shared.config;
}

String defaultDisplayName()
{
    try {
        const char* name = sharedColorConfig().getDefaultDisplayName();
        return name ? String(name) : String();
    } catch (...) {
        return {};
    }
}

String defaultViewName()
{
    try {
        String display = defaultDisplayName();
        if (display.isEmpty())
            return {};
        const char* name = sharedColorConfig().getDefaultViewName(display.buf());
        return name ? String(name) : String();
    } catch (...) {
        return {};
    }
}

bool linearImageToColorSpace(const FloatRgbBuffer& source, FloatRgbBuffer& destination, String space)
{
    if (space.isEmpty())
        space = "sRGB";
    if (!source.pixels || !destination.pixels || source.width == 0 || source.height == 0 ||
        source.width != destination.width || source.height != destination.height)
        return false;
    try {
        OIIO::ImageBuf src(OIIO::ImageSpec(int(source.width), int(source.height), 3, OIIO::TypeDesc::FLOAT),
                           source.pixels);
        OIIO::ImageBuf dst(
            OIIO::ImageSpec(int(destination.width), int(destination.height), 3, OIIO::TypeDesc::FLOAT),
            destination.pixels);
        return convertBuffer(dst, src, String("linear"), space);
    } catch (...) {
        return false;
    }
}

bool linearImageToRgba8(const FloatRgbBuffer& source, Rgba8Buffer& destination, String space)
{
    if (space.isEmpty())
        space = "sRGB";
    if (!destination.pixels && source.width != 0 && source.height != 0) {
        destination.pixels = static_cast<unsigned char*>(std::malloc(u64(source.width) * source.height * 4));
        if (!destination.pixels)
            return false;
        destination.width = source.width;
        destination.height = source.height;
    }
    if (!source.pixels || !destination.pixels || source.width == 0 || source.height == 0 ||
        source.width != destination.width || source.height != destination.height)
        return false;
    bool ok = false;
    try {
        OIIO::ImageBuf src(OIIO::ImageSpec(int(source.width), int(source.height), 3, OIIO::TypeDesc::FLOAT),
                           source.pixels);
        OIIO::ImageBuf dst(
            OIIO::ImageSpec(int(destination.width), int(destination.height), 4, OIIO::TypeDesc::UINT8),
            destination.pixels);
        ok = convertBuffer(dst, src, String("linear"), space);
    } catch (...) {
        ok = false;
    }
    const u64 count = u64(destination.width) * destination.height;
    for (u64 i = 0; i < count; ++i)
        destination.pixels[i * 4 + 3] = 255;
    return ok;
}

bool linearRgbaImageToColorSpace(FloatRgbaBuffer& image, String space)
{
    if (space.isEmpty())
        space = "sRGB";
    if (!image.pixels || image.width == 0 || image.height == 0)
        return false;
    try {
        OIIO::ImageBuf buf(OIIO::ImageSpec(int(image.width), int(image.height), 4, OIIO::TypeDesc::FLOAT),
                           image.pixels);
        return convertBuffer(buf, buf, String("linear"), space);
    } catch (...) {
        return false;
    }
}

} // namespace ox::tovra

namespace ox::tovra_sdk {

using tovra::sameNoCase;

StringVector ColorConfig::colorSpaces()
{
    std::lock_guard<std::mutex> lock(tovra::g_listMutex);
    StringVector& list = tovra::spaceList();
    if (list.empty()) {
        list.push_back("linear");
        list.push_back("sRGB");
        list.push_back("Rec709");
        try {
            OIIO::ColorConfig& config = tovra::sharedColorConfig();
            const int count = config.getNumColorSpaces();
            for (int i = 0; i < count; ++i) {
                const char* name = config.getColorSpaceNameByIndex(i);
                if (!name || !*name)
                    continue;
                String text(name);
                if (list.contains(text, true) || tovra::hiddenNames().contains(text, false))
                    continue;
                list.push_back(text);
            }
        } catch (...) {
        }
    }
    return list.dup();
}

namespace {

// Where `name` last stands in `text` as a whole word (neither neighbour a
// letter or a digit), case ignored: the end of that place, or 0 when it
// stands nowhere. "raw" is a word of "wood_raw.png" but not of "drawing.png".
size_t wholeWordEnd(const std::string& text, const std::string& name)
{
    if (name.empty() || name.size() > text.size())
        return 0;
    const auto lower = [](unsigned char c) { return char(std::tolower(c)); };
    const auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.size() - name.size() + 1; at-- > 0;) {
        size_t i = 0;
        while (i < name.size() && lower(text[at + i]) == lower(name[i]))
            ++i;
        if (i != name.size())
            continue;
        const size_t end = at + name.size();
        if ((at == 0 || !inWord(text[at - 1])) && (end == text.size() || !inWord(text[end])))
            return end;
    }
    return 0;
}

} // namespace

String ColorConfig::parseColorSpace(String text, bool useExtension)
{
    // The names looked for: the listed spaces, and what the configurations'
    // own finders answer (they know roles and aliases the list leaves out).
    StringVector names = colorSpaces();
    try {
        tovra::silenceOcio();
        OCIO_NAMESPACE::ConstConfigRcPtr current = OCIO_NAMESPACE::GetCurrentConfig();
        if (current) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            const char* found = current->parseColorSpaceFromString(text.buf());
#pragma GCC diagnostic pop
            // Without strict parsing OpenColorIO answers its default space when
            // the text holds no name at all; that is no finding.
            String name(found ? found : "");
            if (!name.isEmpty() && name != "default")
                names.push_back(name);
        }
    } catch (...) {
    }
    try {
        std::string found(tovra::sharedColorConfig().parseColorSpaceFromString(text.buf()));
        if (!found.empty())
            names.push_back(String(found.c_str()));
    } catch (...) {
    }
    // A name counts only as a whole word: a file named "drawing" or
    // "mydefault" names no space. Of several, the one ending last wins, and
    // of those ending there the longest, as the finders choose.
    const std::string whole(text.buf());
    String best;
    size_t bestEnd = 0;
    for (const String& name : names) {
        const size_t end = wholeWordEnd(whole, std::string(name.buf()));
        if (end != 0 && (end > bestEnd || (end == bestEnd && name.len() > best.len()))) {
            best = name;
            bestEnd = end;
        }
    }
    if (!best.isEmpty())
        return best;
    if (useExtension) {
        String ext = Path::ext(text, false).toLower(true);
        return tovra::eightBitExtensions().contains(ext, false) ? String("sRGB") : String("linear");
    }
    return {};
}

String ColorConfig::outputColorSpace(String path, String requested, String* problem)
{
    if (problem)
        *problem = String();
    const auto convertible = [](const String& space) {
        try {
            return bool(tovra::sharedColorConfig().createColorProcessor("linear", space.buf(), "", ""));
        } catch (...) {
            return false;
        }
    };
    const String asked = requested.trim();
    if (!asked.isEmpty() && asked.compareNoCase("auto") != 0) {
        if (convertible(asked))
            return asked;
        if (problem)
            *problem = String::format("Cannot convert from 'linear' to '%s'.", asked.buf());
        return {};
    }
    const String named = parseColorSpace(Path::file(path, false, true), false);
    return !named.isEmpty() && convertible(named) ? named : String();
}

String ColorConfig::findColorSpace(String name)
{
    const String wanted = name.trim();
    if (sameNoCase(wanted, "linear"))
        return String("linear");
    for (const String& entry : colorSpaces())
        if (entry.trim().compare(wanted, true) == 0)
            return entry;
    return {};
}

math::RgbaT<double> ColorConfig::transform(math::RgbaT<double> color, String from, String to)
{
    if (from.compare(to, true) == 0)
        return color;
    const bool toLinear = sameNoCase(to, "linear");
    const bool fromLinear = sameNoCase(from, "linear");
    if (toLinear && sameNoCase(from, "srgb"))
        return tovra::applyCurve(color, tovra::srgbDecode);
    if (toLinear && sameNoCase(from, "rec709"))
        return tovra::applyCurve(color, tovra::rec709Decode);
    if (fromLinear && sameNoCase(to, "srgb"))
        return tovra::applyCurve(color, tovra::srgbEncode);
    if (fromLinear && sameNoCase(to, "rec709"))
        return tovra::applyCurve(color, tovra::rec709Encode);
    try {
        OIIO::ColorProcessorHandle processor =
            tovra::sharedColorConfig().createColorProcessor(from.buf(), to.buf(), "", "");
        if (processor) {
            float rgb[3] = {float(color.r), float(color.g), float(color.b)};
            processor->apply(rgb, 1, 1, 3, sizeof(float), 3 * sizeof(float), 3 * sizeof(float));
            color.r = rgb[0];
            color.g = rgb[1];
            color.b = rgb[2];
        }
    } catch (...) {
    }
    return color;
}

math::RgbaT<double> ColorConfig::linearToColorSpace(math::RgbaT<double> color, String space)
{
    return transform(color, String("linear"), space);
}

math::RgbaT<double> ColorConfig::colorSpaceToLinear(math::RgbaT<double> color, String space)
{
    return transform(color, space, String("linear"));
}

bool ColorConfig::transformRgba8(unsigned char* pixels, u64 width, u64 height, String from, String to)
{
    if (!pixels || width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return false;
    if (from.isEmpty())
        from = "sRGB";
    if (to.isEmpty())
        to = "sRGB";
    if (from == to)
        return true;
    try {
        OIIO::ImageBuf buf(OIIO::ImageSpec(int(width), int(height), 4, OIIO::TypeDesc::UINT8), pixels);
        return tovra::convertBuffer(buf, buf, from, to);
    } catch (...) {
        return false;
    }
}

bool ColorConfig::transform(Image image, String from, String to)
{
    if (!image.isValid())
        return false;
    static_assert(sizeof(math::RgbaT<unsigned char>) == 4, "an RGBA8 pixel is four packed bytes");
    return transformRgba8(reinterpret_cast<unsigned char*>(image.rgba8()), image.width(), image.height(), from,
                          to);
}

bool ColorConfig::linearToColorSpace(Image image, String space)
{
    return transform(image, String("linear"), space);
}

bool ColorConfig::colorSpaceToLinear(Image image, String space)
{
    return transform(image, space, String("linear"));
}

String ColorConfig::defaultDisplay()
{
    return tovra::defaultDisplayName();
}

String ColorConfig::defaultView()
{
    return tovra::defaultViewName();
}

String ColorConfig::displayViewColorSpace(String display, String view)
{
    try {
        const char* name =
            tovra::sharedColorConfig().getDisplayViewColorSpaceName(std::string(display.buf()), std::string(view.buf()));
        return name ? String(name) : String();
    } catch (...) {
        return {};
    }
}

String ColorConfig::loadOcioConfig(String path)
{
    String report;

    if (!path.isEmpty()) {
        Path given(path, true);
        if (tovra::isConfigFile(given)) {
            tovra::loadConfigFile(given.canonical());
            return String::format("Using specified OCIO config: %s", given.canonical().buf());
        }
        report = String::format("The specified OCIO config file was not found: %s", given.normalized().buf());
    }

    // "$NAME", "%NAME%" and "NAME" all name the variable NAME.
    const String variable = path.trimChars("$%", "%");
    if (!variable.isEmpty()) {
        const String value = tovra::envValue(variable);
        Path named(value, true);
        if (!value.isEmpty() && tovra::isConfigFile(named)) {
            tovra::loadConfigFile(named.canonical());
            return String::format("Using %s according to the '%s' env var.", named.canonical().buf(),
                                  variable.buf());
        }
        if (value.isEmpty())
            report = String::format("'%s' env var not set, will use built-in color spaces.", variable.buf());
        else
            report = String::format("Error: no OCIO config found at '%s' env var path: %s", variable.buf(),
                                    named.normalized().buf());
    }

    const String pointer = Path::join(fs::tovraUserDir(true), "ocio.txt");
    if (fs::isFile(pointer)) {
        const String pointerPath = Path::canonical(pointer);
        File file;
        if (!file.openReadText(pointer)) {
            report = String::format("Error: found %s but failed to open it for reading.", pointerPath.buf());
        } else {
            const String text = file.read().trim();
            Path config(text, true);
            if (!text.isEmpty() && tovra::isConfigFile(config)) {
                tovra::loadConfigFile(config.canonical());
                return String::format("Using OCIO config %s according to %s.", config.canonical().buf(),
                                      pointerPath.buf());
            }
            report = String::format("Error: read %s but could not find the OCIO config it specifies: %s",
                                    pointerPath.buf(), config.normalized().buf());
        }
    }

    const String ocio = tovra::envValue(String("OCIO"));
    if (!ocio.isEmpty()) {
        Path config(ocio, true);
        if (tovra::isConfigFile(config)) {
            tovra::loadConfigFile(config.canonical());
            return String::format("Using %s according to the 'OCIO' env var.", config.canonical().buf());
        }
    }

    if (report.isEmpty())
        report = "No OCIO config found, will use built-in color spaces.";
    tovra::loadConfigFile(String());
    return report;
}

} // namespace ox::tovra_sdk
