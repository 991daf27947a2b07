// Saving and loading projects from the window: the file's contents are gathered from and applied
// to the controls, through their handlers where a load must behave like typing.
#include <cerrno>
#include <cstring>
#include <limits>

#include "model/project_rules.h"
#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "service/project_file.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"
#include "ui/unsaved_work.h"

namespace zv {
namespace {

// Selects `index` when the list has it, nothing otherwise.
void SelectIfValid(TComboBox* combo, int index) {
    combo->SetItemIndex(index >= 0 && index < combo->count() ? index : -1);
}

// Selects the last entry whose integer value is `value`, appending it when none has.
void SelectValue(TComboBox* combo, int value) {
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        // toInt gives 0 for text that is no number, so without ok such an entry would match the
        // value 0. The call stands to the left of && and has therefore set ok before it is read.
        if (combo->itemText(i).toInt(&ok) == value && ok) {
            found = i;
        }
    }
    if (found < 0) {
        combo->addItem(QString::number(value));
        found = combo->count() - 1;
    }
    combo->SetItemIndex(found);
}

}  // namespace

// Takes an errno value. Codes without a wording of their own get the system's text from strerror.
std::string FileErrorReason(int error) {
    switch (error) {
        case EISDIR:
            return str::ReasonFolder;
        case EINVAL:
            return str::ReasonNotRegular;
        case ENOENT:
        case ENOTDIR:
            return str::ReasonMissing;
        case EACCES:
        case EPERM:
            return str::ReasonNoAccess;
        case EROFS:
            return str::ReasonReadOnlyDisk;
        case ENAMETOOLONG:
            return str::ReasonNameTooLong;
        case ELOOP:
            return str::ReasonTooManyLinks;
        default:
            return std::strerror(error);
    }
}

void TForm1::ButtonSaveClick() {
    const auto path = dialogs_->SaveFileName(str::SaveProjectTitle, str::SaveProjectFilter, "zvproj");
    if (path) {
        SaveProject(*path);
    }
}

void TForm1::ButtonLoadClick() {
    // Asked before the file dialog opens, so a user who wants to keep the work is not made to
    // choose a file first.
    if (!unsavedWork_->MayDiscard()) {
        return;
    }
    if (const auto path = dialogs_->OpenFileName(str::OpenProjectTitle, str::OpenProjectFilter)) {
        LoadProject(*path);
        State().MultiSelect = false;
        ShowMultiselect();
    }
    DrawRoomView();
}

// Gathers the file from two sources: the numbers and curves from the application state, the
// choices, colours and check marks from the controls. ApplyProject is its counterpart, and a field
// added to one is needed in the other.
TProjectFile TForm1::ProjectFileFromWindow() {
    const TAppState& s = State();
    TProjectFile file;
    file.Project = s.Project;
    file.SpeedSound = s.SpeedSound;
    TFreqRespSection& f = file.FreqResp.emplace();
    f.SeriesKind = ComboBox13->ItemIndex();
    // FreqPoints is the index of the last point, so the table has one value more: 100 means 101
    // values, 0 to 100.
    f.FreqTable.assign(s.FreqTable.begin(), s.FreqTable.begin() + s.FreqPoints + 1);
    f.AfcMax0 = s.AfcMax[0];
    f.AfcMin0 = s.AfcMin[0];
    f.Logarithm = CheckBox2->isChecked();
    for (int n = 0; n < NumSlots; ++n) {
        TAfcSlotRecord& r = f.Slots[n];
        r.Shown = OutAFCCheckBox[n]->isChecked();
        r.GroupChoice = GrLSAFCComboBox[n]->ItemIndex();
        r.MicChoice = MicAFCComboBox[n]->ItemIndex();
        r.Color = OutAFCColorBox[n]->Selected();
        // Whether a slot has a result, and whether it is current, is read from the status field's
        // text and colour. Changing either in the window therefore changes what is saved.
        r.State =
            SlotResultFromStatus(OutAFCStatusEdit[n]->text().toStdString(), OutAFCStatusEdit[n]->FontColor());
        if (r.State != TSlotResult::None) {
            r.AfcLevel.assign(s.AfcLevel[n].begin(), s.AfcLevel[n].begin() + s.FreqPoints + 1);
            r.AfcPhase.assign(s.AfcPhase[n].begin(), s.AfcPhase[n].begin() + s.FreqPoints + 1);
            // Index 0 of AfcMax and AfcMin is stored separately above; slot n has index 1 + n.
            r.AfcMax = s.AfcMax[1 + n];
            r.AfcMin = s.AfcMin[1 + n];
        }
    }
    return file;
}

// Encodes the window's project, writes it and reports a failure. ProjectSaved is called after a
// complete write alone, so after a failed one the project still counts as unsaved.
void TForm1::SaveProject(const std::string& path) {
    const TSafeWriteResult r = WriteFileSafely(path, EncodeProject(ProjectFileFromWindow()));
    auto report = [&](const char* prefix, const std::string& reason) {
        dialogs_->MessageBox(str::CaptionError, prefix + path + str::LineBreak + reason, TMsgIcon::Error,
                             TMsgButtons::Ok);
    };
    switch (r.Status) {
        case TWriteStatus::Written:
            unsavedWork_->ProjectSaved(path);
            break;
        case TWriteStatus::WriteFailed:
            // A full disk and an exhausted quota share one message, which names neither the path
            // nor a reason.
            if (r.Error == ENOSPC || r.Error == EDQUOT) {
                dialogs_->MessageBox(str::CaptionError, str::DiskFull, TMsgIcon::Error, TMsgButtons::Ok);
            } else {
                report(str::CannotSaveFile, FileErrorReason(r.Error));
            }
            break;
        case TWriteStatus::WriteProtected:
            report(str::CannotSaveFile, str::ReasonWriteProtected);
            break;
        case TWriteStatus::NotAFile:
        case TWriteStatus::CannotCreate:
            report(str::CannotCreateFile, FileErrorReason(r.Error));
            break;
    }
}

// Reads the bytes, decodes them and applies the result. Each refusal returns before ApplyProject,
// so the project in the window stays as it was.
void TForm1::LoadProject(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    switch (ReadProjectFile(path, bytes, MaxProjectFileBytes, &error)) {
        case TReadStatus::Read:
            break;
        case TReadStatus::CannotOpen:
        case TReadStatus::NotAFile:
            dialogs_->MessageBox(str::CaptionError,
                                 str::CannotOpenFile + path + str::LineBreak + FileErrorReason(error),
                                 TMsgIcon::Error, TMsgButtons::Ok);
            return;
        case TReadStatus::TooLarge:
            // A file above MaxProjectFileBytes is reported as not being a project, with the same
            // text as one that cannot be decoded.
            dialogs_->MessageBox(str::CaptionError, str::NotAProject, TMsgIcon::Warning, TMsgButtons::Ok);
            return;
    }
    TProjectLoadResult r = DecodeProject(bytes);
    if (r.Status == TLoadStatus::AskNewerVersion) {
        if (dialogs_->MessageBox(str::CaptionWarning, NewerVersionMessage(r.VersionText), TMsgIcon::Warning,
                                 TMsgButtons::YesNo) != TMsgAnswer::Yes) {
            return;
        }
        // The same bytes are decoded again, now with the user's consent. The new result replaces
        // the first and passes through the switch below, so a newer file can still be refused.
        r = DecodeProject(bytes, {.NewerVersionConfirmed = true});
    }
    switch (r.Status) {
        case TLoadStatus::Loaded:
            break;
        case TLoadStatus::RefusedExtend:
            dialogs_->MessageBox(str::CaptionWarning, str::ExtendNotSupported, TMsgIcon::Warning,
                                 TMsgButtons::Ok);
            return;
        default:
            dialogs_->MessageBox(str::CaptionError, str::NotAProject, TMsgIcon::Warning, TMsgButtons::Ok);
            return;
    }
    // Data is dereferenced here, after the switch has let the status Loaded alone through.
    ApplyProject(*r.Data, r.WallsStored());
    unsavedWork_->ProjectLoaded(path);
}

// Puts a decoded file into the state and the controls. The order matters: the room and its
// elements come first, then the lists and selectors built from them, then the slots' choices,
// which need filled selectors, and last the frequency limits, which are read from the loaded
// table.
void TForm1::ApplyProject(const TProjectFile& file, bool wallsStored) {
    TAppState& s = State();
    // A worker still computing for the old project would later write its result over the
    // loaded slot; the load ends them first.
    if (file.FreqResp) {
        for (auto& worker : afcWorker_) {
            // A slot may have no worker or a finished one; neither has to be ended.
            if (worker && !worker->Finished()) {
                worker->Terminate();
                worker->WaitFor();
            }
        }
    }
    // While this is set, TProjectStep records nothing, so handlers set off by the controls below
    // add no undo steps.
    s.ProjectLoading = true;
    const char sep = DecimalSeparator();
    auto general = [sep](double v) { return QString::fromStdString(FormatGeneral(v, sep)); };

    const TRoomProject& p = file.Project;
    // The state gets the exact number before the field gets its formatted text, so a handler that
    // the text sets off finds the project already updated. The other sides and Reflect follow the
    // same pattern.
    s.Project.RoomZ = p.RoomZ;
    SetEditText(EditSRZ, general(p.RoomZ));
    s.Project.RoomX = p.RoomX;
    SetEditText(EditSRX, general(p.RoomX));
    s.Project.RoomY = p.RoomY;
    SetEditText(EditSRY, general(p.RoomY));
    s.Project.Reflect = p.Reflect;
    SetEditText(EditSRReflect, general(p.Reflect));
    UpdateRoomLabels();

    // The two-dimensional array lies in memory as one run, so all groups of all loudspeakers are
    // copied in one go.
    std::copy(&p.LS[0][0], &p.LS[0][0] + MaxLoudspeakers * NumGroups, &s.Project.LS[0][0]);
    std::copy(std::begin(p.Mic), std::end(p.Mic), std::begin(s.Project.Mic));

    if (wallsStored) {
        // ReflW keeps the file's order; just the fields are looked up through this table. For k =
        // 2, the right wall, the value goes to ReflW[2] and to the field EditSRWall[6].
        const int tagOfWall[6] = {2, 3, 6, 5, 4, 1};  // file order: front, back, right, left, top, bottom
        for (int k = 0; k < 6; ++k) {
            s.Project.ReflW[k] = p.ReflW[k];
            TEdit* field = EditSRWall[tagOfWall[k]];
            SetEditText(field, general(p.ReflW[k]));
            field->SetFontColor(ColorBlack);
        }
        EditSRReflect->SetFontColor(ColorGrey);
    } else {
        // A file without wall values gives all six walls the common coefficient: a Reflect of 0.3
        // makes each entry 0.3.
        std::fill(std::begin(s.Project.ReflW), std::end(s.Project.ReflW), s.Project.Reflect);
    }

    RadioButtonGroupLS[0]->setChecked(true);
    // setChecked does not emit Qt's clicked signal, so the handler is called directly.
    RadioButtonGroupLSClick(0);

    // As for loudspeakers: every slot up to the last present microphone is listed.
    const int mics = ListedMicrophones(s.Project);
    ListBox2->clear();
    for (int m = 0; m < mics; ++m) {
        // The label counts from 1, while the row, like the index in Mic, counts from 0.
        ListBox2->addItem(Q(str::MicPrefix) + QString::number(m + 1));
    }
    MicCapacity();
    // Must come before the slots' microphone choices are set below: SelectIfValid selects nothing
    // for an index the selector does not have yet.
    RefillMicSelectors();

    s.SpeedSound = file.SpeedSound;
    char speed[40];
    // 15 significant digits show a typed decimal such as 343.2 without the binary remainder that
    // 17 digits would reveal. Sign, digits, point and exponent together stay well below 40
    // characters.
    std::snprintf(speed, sizeof speed, "%.15G", file.SpeedSound);
    SetEditText(EditSpeedSound, QString::fromLatin1(speed).replace(QLatin1Char('.'), QChar(sep)));

    if (file.FreqResp) {
        const TFreqRespSection& f = *file.FreqResp;
        SelectIfValid(ComboBox13, f.SeriesKind);
        s.FreqPoints = f.FreqPoints();
        std::copy(f.FreqTable.begin(), f.FreqTable.end(), s.FreqTable.begin());
        s.AfcMax[0] = f.AfcMax0;
        s.AfcMin[0] = f.AfcMin0;
        CheckBox2->setChecked(f.Logarithm);
        for (int n = 0; n < NumSlots; ++n) {
            const TAfcSlotRecord& r = f.Slots[n];
            OutAFCCheckBox[n]->setChecked(r.Shown);
            SelectIfValid(GrLSAFCComboBox[n], r.GroupChoice);
            SelectIfValid(MicAFCComboBox[n], r.MicChoice);
            OutAFCColorBox[n]->SetSelected(r.Color);
            TEdit* status = OutAFCStatusEdit[n];
            // A slot without a result gets an empty status, and the loop goes on before any curve
            // is copied, since the file holds none for it.
            if (r.State == TSlotResult::None) {
                status->setText(QString());
                continue;
            }
            const bool current = r.State == TSlotResult::Current;
            // A result that is no longer current keeps its curve but is shown in red and marked
            // invalid. Text and colour are also what ProjectFileFromWindow reads, so saving again
            // preserves the slot's condition.
            status->SetFontColor(current ? ColorBlack : ColorRed);
            s.OutputValid[n][OutAfc] = current;
            status->SetBold(true);
            SetEditText(status, Q(str::StatusDone));
            std::copy(r.AfcLevel.begin(), r.AfcLevel.end(), s.AfcLevel[n].begin());
            std::copy(r.AfcPhase.begin(), r.AfcPhase.end(), s.AfcPhase[n].begin());
            // Without this the previous project's phases would stay beside the curves just loaded.
            s.AfcFullPhase[n].fill(std::numeric_limits<double>::quiet_NaN());  // the file keeps none
            s.AfcMax[1 + n] = r.AfcMax;
            s.AfcMin[1 + n] = r.AfcMin;
        }
    }

    // Both limits come from the ends of the table in the state. When the file has no frequency
    // section, that is the table that was there before the load.
    s.FreqLoHz = GridLimitHz(s.FreqTable[0]);
    s.FreqHiHz = GridLimitHz(s.FreqTable[s.FreqPoints]);
    // A limit or point count that the selector does not offer is appended by SelectValue, so the
    // loaded grid can be shown whatever its numbers are.
    SelectValue(ComboBox3, s.FreqLoHz);
    SelectValue(ComboBox4, s.FreqHiHz);
    SelectValue(ComboBox5, s.FreqPoints);
    // Cleared after the last selector is set, so that all handlers set off on the way still see a
    // load in progress.
    s.ProjectLoading = false;
    DrawAfcPlot();
}

}  // namespace zv
