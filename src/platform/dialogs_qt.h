// The real dialogs: QMessageBox, QFileDialog and QColorDialog, owned by the main window.
#pragma once

#include "platform/dialogs.h"

class QWidget;

namespace zv {

// Keeps no state besides the owner pointer, so calls don't depend on each other or on their order.
class TQtDialogs : public TDialogs {
  public:
    explicit TQtDialogs(QWidget* owner) : owner_(owner) {}
    // An empty help, the default, leaves the help button out.
    TMsgAnswer MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon,
                          TMsgButtons buttons, const std::string& help = {}) override;
    // Returns while the help is still on screen, unlike the other methods, which wait for the
    // user.
    void ShowHelp(const std::string& title, const std::string& text) override;
    std::optional<std::string> OpenFileName(const std::string& title, const std::string& filter) override;
    std::optional<std::string> SaveFileName(const std::string& title, const std::string& filter,
                                            const std::string& defaultSuffix) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) override;
    std::optional<std::string> ExportFileName(const std::string& title, const std::string& filter,
                                              const std::string& defaultSuffix,
                                              const std::string& startPath) override;

  private:
    // Parent of the dialogs; held but not deleted here, so it must stay alive while this object is
    // in use.
    QWidget* owner_;
};

// "Name|*.ext|Name2|*.*" -> "Name (*.ext);;Name2 (*.*)"
std::string QtFilterFromPairs(const std::string& filter);

}  // namespace zv
