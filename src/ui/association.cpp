// The file-type association check box and the start-up check of the association.
#include "painting/qt_text.h"
#include "service/file_association.h"
#include "strings/checks_texts.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"

namespace zv {
namespace {

// Sets a check box's state without running its click handler.
void SetStateSilently(TCheckBox* box, Qt::CheckState state) {
    auto handler = std::move(box->OnClick);
    box->OnClick = nullptr;
    box->setTristate(state == Qt::PartiallyChecked);
    box->setCheckState(state);
    box->OnClick = std::move(handler);
}

}  // namespace

void TForm1::CheckAssociationAtStart() {
    std::string program;
    try {
        program = RunningProgramPath();
    } catch (const TProgramPathError& e) {
        // Without its own path the program cannot associate anything: the box is greyed, says why,
        // and the program goes on.
        SetStateSilently(CheckBoxAssociate, Qt::Unchecked);
        CheckBoxAssociate->setEnabled(false);
        CheckBoxAssociate->setToolTip(Q(str::AssocNoProgramPath) + QString::fromStdString(e.what()));
        return;
    }
    try {
        // A damaged store is set aside once and reported; the association then counts as absent.
        if (const auto kept = SetAsideDamagedStore(UserAssociationFolders())) {
            dialogs_->MessageBox(str::CaptionError,
                                 str::AssocStoreDamaged + (str::LineBreak + kept->string()), TMsgIcon::Error,
                                 TMsgButtons::Ok);
        }
        const TAssociationCheck check = CheckAssociation(program, UserAssociationFolders());
        switch (check.State) {
            case TAssociationState::NotAssociated:
                SetStateSilently(CheckBoxAssociate, Qt::Unchecked);
                break;
            case TAssociationState::ThisCopy:
                SetStateSilently(CheckBoxAssociate, Qt::Checked);
                break;
            case TAssociationState::OtherCopy:
                if (dialogs_->MessageBox(program, OtherCopyQuestion(check.FoundPath), TMsgIcon::Warning,
                                         TMsgButtons::YesNo) == TMsgAnswer::Yes) {
                    WriteAssociation(program, UserAssociationFolders());
                    SetStateSilently(CheckBoxAssociate, Qt::Checked);
                } else {
                    SetStateSilently(CheckBoxAssociate, Qt::PartiallyChecked);
                    CheckBoxAssociate->Tag = -1;
                }
                break;
        }
    } catch (const TRegistryError& e) {
        dialogs_->MessageBox(str::CaptionError, e.what(), TMsgIcon::Error, TMsgButtons::Ok);
    }
}

void TForm1::CheckBoxAssociateClick() {
    TCheckBox* box = CheckBoxAssociate;
    // The state before the click, which a change that fails (a refused path, a store that cannot
    // be written) leaves in force.
    const Qt::CheckState before = box->checkState() == Qt::Unchecked ? Qt::Checked
                                  : box->Tag == -1                   ? Qt::PartiallyChecked
                                                                     : Qt::Unchecked;
    auto ask = [this](const char* question, TMsgIcon icon) {
        return dialogs_->MessageBox(str::CaptionQuestion, question, icon, TMsgButtons::YesNo) ==
               TMsgAnswer::Yes;
    };
    try {
        const std::string program = RunningProgramPath();
        if (box->checkState() == Qt::Checked && box->Tag == -1) {
            if (ask(str::AssocUpdateQuestion, TMsgIcon::Question)) {
                WriteAssociation(program, UserAssociationFolders());
                box->Tag = 0;
                SetStateSilently(box, Qt::Checked);
            } else {
                SetStateSilently(box, Qt::PartiallyChecked);
            }
        } else if (box->checkState() == Qt::Checked) {
            if (ask(str::AssocInstallQuestion, TMsgIcon::Question)) {
                WriteAssociation(program, UserAssociationFolders());
            } else {
                SetStateSilently(box, Qt::Unchecked);
            }
        } else if (box->checkState() == Qt::Unchecked) {
            if (ask(str::AssocRemoveQuestion, TMsgIcon::Warning)) {
                RemoveAssociation(UserAssociationFolders());
            } else {
                SetStateSilently(box, Qt::Checked);
            }
        }
    } catch (const TRegistryError& e) {
        SetStateSilently(box, before);
        dialogs_->MessageBox(str::CaptionError, e.what(), TMsgIcon::Error, TMsgButtons::Ok);
    }
}

}  // namespace zv
