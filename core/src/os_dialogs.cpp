// The message, question, input and colour dialogs of ox::os, on top of the
// platform's dialog layer. A dialog that cannot be shown counts as cancelled.

#include <cmath>
#include <string>

#include <dialogs/dialogs.h>

#include <ox/os.h>

namespace ox::os {
namespace {

std::string text(const String& s)
{
    return std::string(s.buf(), s.len());
}

// Button codes of the dialog layer: 1 OK/Yes, 0 Cancel (or No in a two-button
// box), 2 No in a yes/no/cancel box.
int ask(const String& title, const String& message, const char* type, const char* icon, int defaultButton)
{
    return tovra::dialogs::messageBox(text(title), text(message), type, icon, defaultButton);
}

unsigned char toByte(double channel)
{
    // Channels outside 0..1 are held to the nearest byte a dialog can show.
    const double v = channel * 255.0;
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<unsigned char>(std::lround(v));
}

} // namespace

void errorBox(const String& title, const String& message)
{
    ask(title, message, "ok", "error", 1);
}

void infoBox(const String& title, const String& message)
{
    ask(title, message, "ok", "info", 1);
}

void warningBox(const String& title, const String& message)
{
    ask(title, message, "ok", "warning", 1);
}

bool okCancelBox(const String& title, const String& message, bool defaultOk)
{
    return ask(title, message, "okcancel", "question", defaultOk ? 1 : 0) == 1;
}

bool yesNoBox(const String& title, const String& message, bool defaultYes)
{
    return ask(title, message, "yesno", "question", defaultYes ? 1 : 0) == 1;
}

bool yesNoCancelBox(const String& title, const String& message, bool defaultYes, bool* cancelled)
{
    const int answer = ask(title, message, "yesnocancel", "question", defaultYes ? 1 : 0);
    if (cancelled != nullptr)
        *cancelled = answer == 0;
    return answer == 1;
}

bool questionBox(const String& title, const String& message, DialogType type, bool defaultButton, bool* cancelled)
{
    switch (type) {
    case DialogType::OkCancel:
        return okCancelBox(title, message, defaultButton);
    case DialogType::YesNo:
        return yesNoBox(title, message, defaultButton);
    case DialogType::YesNoCancel:
        return yesNoCancelBox(title, message, defaultButton, cancelled);
    }
    return false;
}

String inputBox(const String& title, const String& message, const String& defaultText)
{
    const auto answer = tovra::dialogs::inputBox(text(title), text(message), text(defaultText));
    return answer ? String(answer->c_str()) : String();
}

math::RgbT<double> chooseColor(const String& title, const math::RgbT<double>& initial)
{
    const std::array<unsigned char, 3> start{toByte(initial.r), toByte(initial.g), toByte(initial.b)};
    const auto chosen = tovra::dialogs::colorChooser(text(title), start);
    if (!chosen)
        return initial;
    // Always bytes: a dark colour such as (1, 0, 1) must not come back as
    // full-intensity channels.
    return {(*chosen)[0] / 255.0, (*chosen)[1] / 255.0, (*chosen)[2] / 255.0};
}

} // namespace ox::os
