#pragma once
// The native dialogs of the desktop: message, question and input boxes, the
// colour chooser and the file and folder choosers. Texts are UTF-8.
//
// The dialogs are shown by the desktop's dialog program (zenity, else kdialog),
// started with an argument vector. Without a graphical session (neither DISPLAY
// nor WAYLAND_DISPLAY set) or without a dialog program every dialog answers
// "cancel" at once, so code running headless never blocks on a dialog.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tovra::dialogs {

// True when dialogs can be shown: a graphical session and a dialog program.
bool available();

// dialogType: "ok", "okcancel", "yesno" or "yesnocancel"; iconType: "info",
// "warning", "error" or "question". defaultButton: 1 OK/Yes, 0 Cancel/No, and
// in a yes/no/cancel box 2 No. The answer uses the same codes: 0 for Cancel or
// No in a two-button box, 1 for OK or Yes; in a yes/no/cancel box 1 Yes, 2 No,
// 0 Cancel. A box that cannot be shown answers 0.
int messageBox(const std::string& title, const std::string& message, const std::string& dialogType,
               const std::string& iconType, int defaultButton);

// The entered text; nothing when cancelled.
std::optional<std::string> inputBox(const std::string& title, const std::string& message,
                                    const std::string& defaultInput);

// The chosen colour as bytes; nothing when cancelled.
std::optional<std::array<unsigned char, 3>> colorChooser(const std::string& title,
                                                         const std::array<unsigned char, 3>& initial);

// Patterns are glob patterns such as "*.kfx"; description names them in the
// filter list. The chosen paths (several only when allowMultiple); nothing when
// cancelled.
std::optional<std::vector<std::string>> openFileDialog(const std::string& title, const std::string& defaultPath,
                                                       const std::vector<std::string>& patterns,
                                                       const std::string& description, bool allowMultiple);
std::optional<std::string> saveFileDialog(const std::string& title, const std::string& defaultPath,
                                          const std::vector<std::string>& patterns,
                                          const std::string& description);
std::optional<std::string> selectFolderDialog(const std::string& title, const std::string& defaultPath);

} // namespace tovra::dialogs
