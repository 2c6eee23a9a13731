// The spd and temperature node types: spectral power distributions for the
// emitters, from built-in lamp tables, spectral text files, inline text or
// a black body, handed out as (wavelength in nm, value) buffers that live in
// the node's record from one Prep to the next.

#include "spectral/spectral_nodes.h"

#include <algorithm>
#include <cmath>

#include <ox/file.h>
#include <ox/log.h>

#include <tovra_sdk/builtin_spectra.h>

namespace ox::nodes {

static_assert(sizeof(Vec2) == 16, "spectral buffers are handed out as packed pairs of doubles");

namespace {

const char* const kDefaultUnit = "radiance";

void setProblem(String* problem, const String& text)
{
    if (problem)
        *problem = text;
}

// The buffer an emitter reads: it points into the record, so Eval allocates
// nothing, and stays valid until the record's next Prep or Free.
BufRef spectrumBuffer(const SpectrumSamples& spectrum)
{
    return BufRef(spectrum.empty() ? nullptr : spectrum.data(), DataType::Vec2d, spectrum.size(), sizeof(Vec2), 0,
                  false);
}

} // namespace

// ---- spectral text --------------------------------------------------------------

bool readSpdText(const String& text, SpectrumSamples& spectrum, String& unit, String* problem)
{
    unit = kDefaultUnit;
    spectrum = SpectrumSamples();
    if (problem)
        *problem = String();
    if (text.len() > kMaxSpdTextBytes) {
        setProblem(problem, String::format("spectral text of %llu bytes is over the limit of %llu bytes",
                                           static_cast<unsigned long long>(text.len()),
                                           static_cast<unsigned long long>(kMaxSpdTextBytes)));
        return false;
    }

    SpectrumSamples pairs;
    String named = kDefaultUnit;
    for (const String& line : text.replace('\t', ' ', true).split('\n')) {
        const StringVector fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        const String first = fields[0].trim();
        const String second = fields[1].trim();
        if (first == "wl") {
            named = second;
            continue;
        }
        double wl = 0;
        double value = 0;
        if (!first.parse(wl) || !second.parse(value))
            continue;
        // NaN or infinity would pass every later comparison the emitters make
        // and poison their resampling; such a table is refused, not patched.
        if (!std::isfinite(wl) || !std::isfinite(value)) {
            setProblem(problem, String::format("non-finite number in the pair '%s %s'", first.buf(), second.buf()));
            return false;
        }
        if (!pairs.empty() && !(wl > pairs.back()[0])) {
            setProblem(problem, String::format("wavelength %g does not follow %g in increasing order", wl,
                                               pairs.back()[0]));
            return false;
        }
        pairs.push_back(Vec2(wl, value));
    }
    if (pairs.empty())
        return false;
    spectrum = std::move(pairs);
    unit = named;
    return true;
}

bool readSpdFile(const Path& path, SpectrumSamples& spectrum, String& unit, String* problem)
{
    unit = kDefaultUnit;
    spectrum = SpectrumSamples();
    if (problem)
        *problem = String();
    if (path.isEmpty())
        return false;
    const Path file(path.input(), true);
    if (!file.isFile())
        return false;
    if (file.size() > kMaxSpdTextBytes) {
        setProblem(problem, String::format("file of %llu bytes is over the limit of %llu bytes",
                                           static_cast<unsigned long long>(file.size()),
                                           static_cast<unsigned long long>(kMaxSpdTextBytes)));
        return false;
    }
    File f;
    if (!f.openReadText(file.canonical())) {
        // A FIFO or a device is refused by the open, which says so.
        setProblem(problem, f.error().isEmpty() ? String("file cannot be opened for reading") : f.error());
        return false;
    }
    // The size again, of the file actually opened: it may have grown since.
    if (f.len() > kMaxSpdTextBytes) {
        setProblem(problem, String::format("file of %llu bytes is over the limit of %llu bytes",
                                           static_cast<unsigned long long>(f.len()),
                                           static_cast<unsigned long long>(kMaxSpdTextBytes)));
        return false;
    }
    String content;
    if (!f.read(content)) {
        setProblem(problem, String("file is empty or cannot be read"));
        return false;
    }
    return readSpdText(content, spectrum, unit, problem);
}

// ---- black body -----------------------------------------------------------------

int fitToByte(double x)
{
    if (x >= 254.4)
        return 255;
    if (!(x > 0))
        return 0;
    return static_cast<int>(std::ceil(x + 0.5));
}

Rgba kelvinToRgb(u16 kelvin)
{
    const unsigned t = kelvin;
    const double c = t / 100.0;
    int r = 255;
    int g = 255;
    int b = 255;
    if (t < 6500) {
        g = fitToByte(104.49216199393888 * std::log(c - 2) - (0.44596950469579133 * (c - 2) + 155.25485562709179));
        b = t <= 2000
                ? 0
                : fitToByte(115.67994401066147 * std::log(c - 10) + (0.8274096064007395 * (c - 10) - 254.76935184120902));
    } else if (t > 6500) {
        r = fitToByte(0.114206453784165 * (c - 55) + 351.97690566805693 - 40.25366309332127 * std::log(c - 55));
        g = fitToByte(0.07943456536662342 * (c - 50) + 325.4494125711974 - 28.0852963507957 * std::log(c - 50));
    }
    return Rgba(r / 255.0, g / 255.0, b / 255.0, 1.0);
}

void blackBodySpectrum(double kelvin, SpectrumSamples& spectrum)
{
    spectrum = SpectrumSamples();
    const double t = std::isnan(kelvin) ? 1.0 : std::min(std::max(kelvin, 1.0), 20000.0);
    for (int nm = 380; nm <= 780; ++nm) {
        const double wl = nm;
        const double m = wl * 1e-9;
        // h c^2 over (exp(h c / (lambda k T)) - 1) lambda^5, with lambda^5
        // written as lambda_nm^2 lambda_m^3 1e-18; an exponential that
        // overflows leaves 0.
        const double denominator = (std::exp(0.014387768775039337 / (m * t)) - 1) * (wl * wl) * (m * m * (m * 1e-18));
        const double radiance = 5.955214861985942e-17 / denominator;
        spectrum.push_back(Vec2(wl, std::isfinite(radiance) ? radiance : 0.0));
    }
}

} // namespace ox::nodes

using namespace ox::nodes;
using ox::Path;
using ox::String;

namespace {

// A temperature at a shading point as the colour fit takes it: truncated
// toward zero, kept within the 16 bits the fit is defined on (NaN is 0).
ox::u16 kelvinAsU16(double kelvin)
{
    if (!(kelvin > 0))
        return 0;
    if (kelvin >= 65535.0)
        return 65535;
    return static_cast<ox::u16>(kelvin);
}

} // namespace

// ---- spd ------------------------------------------------------------------------

TOVRA_NODE_INIT_FREE(spd, SpdRecord)

TOVRA_NODE_API bool spdPrep(INode* node, void* userData)
{
    SpdRecord* r = recordPrep<SpdRecord>(node, userData);
    if (!r)
        return false;

    r->spectrum = SpectrumSamples();
    r->unit = "radiance";
    r->color = Rgba(1.0, 1.0, 0.0, 1.0);

    const sdk::Node self(node);
    const String mode = r->type.prepValue();
    String problem;
    if (mode == "path") {
        Path path;
        const sdk::Node pathNode(r->path.prepValue());
        if (pathNode && pathNode.isTypeOf(String("path")))
            path = Path(pathNode.asPath(), false);
        if (readSpdFile(path, r->spectrum, r->unit, &problem))
            return true;
        if (Path(path.input(), true).isFile()) {
            ox::logWarning("%s: failed to load SPD file: '%s'.", self.name().buf(), path.file(false).buf());
            if (!problem.isEmpty())
                ox::logWarning("%s: %s.", self.name().buf(), problem.buf());
        }
    } else if (mode == "data") {
        const String text = r->data.prepValue().trim();
        if (readSpdText(text, r->spectrum, r->unit, &problem))
            return true;
        if (!text.isEmpty()) {
            ox::logWarning("%s: failed to load SPD data.", self.name().buf());
            if (!problem.isEmpty())
                ox::logWarning("%s: %s.", self.name().buf(), problem.buf());
        }
    }
    // The lamps, and what a text or file that gave nothing falls back to
    // ("path" and "data" name no lamp, so that is the empty spectrum).
    r->spectrum = ox::tovra::namedLampSpectrum(mode);
    r->unit = ox::tovra::namedLampUnit(mode);
    return true;
}

TOVRA_NODE_API bool spdEval(EvalCtx* ctx, void* out)
{
    const SpdRecord* r = evalRecord<SpdRecord>(ctx);
    if (!r || !out)
        return false;
    if (r->outSpectrum.is(ctx))
        return writeOut(out, spectrumBuffer(r->spectrum));
    if (r->outUnit.is(ctx))
        return writeOut(out, r->unit);
    return writeTextureOutput(*r, ctx, r->color, out);
}

// ---- temperature ----------------------------------------------------------------

TOVRA_NODE_INIT_FREE(temperature, TemperatureRecord)

TOVRA_NODE_API bool temperaturePrep(INode* node, void* userData)
{
    TemperatureRecord* r = recordPrep<TemperatureRecord>(node, userData);
    if (!r)
        return false;
    blackBodySpectrum(r->value.prepValue(), r->spectrum);
    return true;
}

TOVRA_NODE_API bool temperatureEval(EvalCtx* ctx, void* out)
{
    const TemperatureRecord* r = evalRecord<TemperatureRecord>(ctx);
    if (!r || !out)
        return false;
    if (r->outSpectrum.is(ctx))
        return writeOut(out, spectrumBuffer(r->spectrum));
    // The colour follows whatever drives the temperature at this point; the
    // spectrum keeps the temperature of the last Prep.
    return writeTextureOutput(*r, ctx, kelvinToRgb(kelvinAsU16(r->value.value(ctx))), out);
}
