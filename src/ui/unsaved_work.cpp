/*
 * Tells whether the project differs from its last saved or loaded form and shows this in the
 * window caption. It keeps an encoded copy of the project as the clean state and compares a fresh
 * encoding with it, at each refresh and before work is discarded. Input events, status texts and
 * history steps trigger the refreshes. Until Start is called nothing counts as modified and the
 * caption is left alone.
 */
#include "ui/unsaved_work.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>

#include <stdexcept>

#include "painting/qt_text.h"
#include "service/project_file.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {

TUnsavedWork::TUnsavedWork(TForm1& form) : QObject(&form), form_(form) {
    const struct {
        QKeySequence Keys;
        void (TUnsavedWork::*Action)();
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_S), &TUnsavedWork::Save},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &TUnsavedWork::SaveAs},
        {QKeySequence(Qt::CTRL | Qt::Key_O), &TUnsavedWork::Open},
    };
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(k.Keys, &form_);
        connect(shortcut, &QShortcut::activated, this, k.Action);
    }
}

void TUnsavedWork::Start() {
    started_ = true;
    // Every finished input may have changed the project; results arrive as status texts.
    qApp->installEventFilter(this);
    for (TEdit* status : form_.OutAFCStatusEdit) {
        connect(status, &QLineEdit::textChanged, this, &TUnsavedWork::ScheduleRefresh);
    }
    // Every step, undo and redo of the history.
    QUndoStack& history = form_.History().Stack();
    connect(&history, &QUndoStack::indexChanged, this, &TUnsavedWork::RefreshCaption);
    connect(&history, &QUndoStack::cleanChanged, this, &TUnsavedWork::RefreshCaption);
    // Comes with started_ already set, because RefreshCaption does nothing before that.
    MarkClean();
}

bool TUnsavedWork::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) {
        ScheduleRefresh();
    }
    return QObject::eventFilter(watched, event);
}

// Folds a burst of triggers into one refresh, as each refresh encodes the whole project. The
// queued call runs from the event loop, after the handlers of the current event have finished, so
// it sees their result.
void TUnsavedWork::ScheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so that a change made during the refresh can queue another.
            refreshPending_ = false;
            RefreshCaption();
        },
        Qt::QueuedConnection);
}

std::vector<std::uint8_t> TUnsavedWork::Fingerprint() {
    TProjectFile file = form_.ProjectFileFromWindow();
    // The two AFC limits are zeroed in this copy, so a difference in them alone does not count as
    // unsaved work.
    if (file.FreqResp) {
        file.FreqResp->AfcMax0 = 0.0;
        file.FreqResp->AfcMin0 = 0.0;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = EncodeProject(file);
    } catch (const std::invalid_argument&) {
        bytes.clear();  // cannot happen with the window's own grid; compares as changed
    }
    // Adding or removing a microphone entry changes this byte even where the encoded project stays
    // the same.
    const auto mics = static_cast<std::uint8_t>(form_.ListBox2->count());
    bytes.push_back(mics);
    return bytes;
}

void TUnsavedWork::MarkClean() {
    clean_ = Fingerprint();
    RefreshCaption();
}

bool TUnsavedWork::Modified() {
    // The slot rows go away when the window closes; nothing can change after that.
    if (!started_ || form_.OutAFCCheckBox[0] == nullptr) {
        return false;
    }
    // Compares contents, not steps: changing a value and then putting the old one back leaves the
    // project unmodified.
    return Fingerprint() != clean_;
}

void TUnsavedWork::RefreshCaption() {
    if (!started_) {
        return;
    }
    QString caption = Q(str::AppCaption);
    if (!path_.empty()) {
        caption += Q(str::CaptionFileSeparator) + QFileInfo(QString::fromStdString(path_)).fileName();
    }
    if (Modified()) {
        caption += Q(str::CaptionUnsavedMark);
    }
    if (form_.windowTitle() != caption) {
        form_.setWindowTitle(caption);
    }
}

void TUnsavedWork::ProjectSaved(const std::string& path) {
    path_ = path;
    form_.History().MarkSaved();
    if (started_) {
        MarkClean();
    }
}

void TUnsavedWork::ProjectLoaded(const std::string& path) {
    form_.History().Clear();  // the steps belong to the project that was replaced
    ProjectSaved(path);
}

void TUnsavedWork::Save() {
    if (path_.empty()) {
        form_.ButtonSaveClick();
    } else {
        form_.SaveProject(path_);
    }
}

void TUnsavedWork::SaveAs() {
    form_.ButtonSaveClick();
}

void TUnsavedWork::Open() {
    form_.ButtonLoadClick();
}

bool TUnsavedWork::MayDiscard() {
    if (!Modified()) {
        return true;
    }
    switch (form_.Dialogs().MessageBox(str::CaptionQuestion, str::SaveChangesQuestion, TMsgIcon::Question,
                                       TMsgButtons::YesNoCancel)) {
        case TMsgAnswer::Yes:
            // If Save ends without ProjectSaved being called, the clean copy is unchanged;
            // Modified then still gives true and the discard is refused.
            Save();
            return !Modified();
        case TMsgAnswer::No:
            return true;
        default:
            return false;
    }
}

}  // namespace zv
