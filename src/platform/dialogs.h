// Message boxes and file dialogs, behind an interface that tests replace.
//
// Texts come from the string table and may hold the "\n\r" line break; the real dialogs show it
// as one break. All calls are made on the UI thread and are modal.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zv {

enum class TMsgIcon { Warning, Error, Question, Information };
enum class TMsgButtons { Ok, YesNo, YesNoCancel };
enum class TMsgAnswer { Ok, Yes, No, Cancel };

class TDialogs {
  public:
    virtual ~TDialogs() = default;
    // A non-empty `help` adds a button that shows that help text.
    virtual TMsgAnswer MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon,
                                  TMsgButtons buttons, const std::string& help = {}) = 0;
    // Shows a help text (rich text) in its own window.
    virtual void ShowHelp(const std::string& title, const std::string& text) = 0;
    // File name chosen by the user, or nothing when cancelled. `filter` uses the "Name|*.ext|..."
    // form of the string table.
    virtual std::optional<std::string> OpenFileName(const std::string& title, const std::string& filter) = 0;
    virtual std::optional<std::string> SaveFileName(const std::string& title, const std::string& filter,
                                                    const std::string& defaultSuffix) = 0;
    // A colour (0xRRGGBB) from the colour dialog, or nothing when cancelled.
    virtual std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) = 0;
    // Save dialog of the exports: opens at `startPath` (a folder, or a suggested file in it).
    virtual std::optional<std::string> ExportFileName(const std::string& title, const std::string& filter,
                                                      const std::string& defaultSuffix,
                                                      const std::string& startPath) = 0;
};

// Records every call and answers from scripted queues (default: Ok, Yes to a two-way and No to a
// three-way question, cancel, cancel).
class TRecordingDialogs : public TDialogs {
  public:
    struct Call {
        std::string Kind;  // "message", "open", "save", "color", "export"
        std::string Caption;
        std::string Text;
        TMsgIcon Icon = TMsgIcon::Information;
        TMsgButtons Buttons = TMsgButtons::Ok;
        bool WithHelp = false;
        std::string StartPath = {};  // "export": where the dialog opened
    };

    std::vector<Call> Calls;
    std::deque<TMsgAnswer> Answers;
    std::deque<std::optional<std::string>> FileNames;
    std::deque<std::optional<std::uint32_t>> Colors;

    TMsgAnswer MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon,
                          TMsgButtons buttons, const std::string& help = {}) override {
        Calls.push_back({"message", caption, text, icon, buttons, !help.empty()});
        if (!Answers.empty()) {
            const TMsgAnswer a = Answers.front();
            Answers.pop_front();
            return a;
        }
        switch (buttons) {
            case TMsgButtons::Ok:
                return TMsgAnswer::Ok;
            case TMsgButtons::YesNo:
                return TMsgAnswer::Yes;
            case TMsgButtons::YesNoCancel:
                break;
        }
        return TMsgAnswer::No;
    }
    std::optional<std::string> OpenFileName(const std::string& title, const std::string& filter) override {
        Calls.push_back({"open", title, filter});
        return NextFileName();
    }
    std::optional<std::string> SaveFileName(const std::string& title, const std::string& filter,
                                            const std::string&) override {
        Calls.push_back({"save", title, filter});
        return NextFileName();
    }
    void ShowHelp(const std::string& title, const std::string& text) override {
        Calls.push_back({"help", title, text});
    }
    std::optional<std::uint32_t> ChooseColor(std::uint32_t) override {
        Calls.push_back({"color", "", ""});
        if (Colors.empty()) {
            return std::nullopt;
        }
        auto c = Colors.front();
        Colors.pop_front();
        return c;
    }

    std::optional<std::string> ExportFileName(const std::string& title, const std::string& filter,
                                              const std::string&, const std::string& startPath) override {
        Call call{"export", title, filter};
        call.StartPath = startPath;
        Calls.push_back(std::move(call));
        return NextFileName();
    }

  private:
    std::optional<std::string> NextFileName() {
        if (FileNames.empty()) {
            return std::nullopt;
        }
        auto f = FileNames.front();
        FileNames.pop_front();
        return f;
    }
};

}  // namespace zv
