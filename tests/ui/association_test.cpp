/*
 * Drives the association check box of the real window and compares it with what is stored on disk.
 * A test seeds the store or replaces the program's own link, starts the window with Open(), queues
 * dialog answers and clicks. It then checks the recorded dialogs, the box's state and the
 * association read back from the user folders. Order matters: the window judges the association
 * while it starts, so seeding comes before Open(), and answers must be queued before the click
 * that asks for them.
 */
#include <filesystem>
#include <fstream>

#include <QTemporaryDir>

#include "service/file_association.h"
#include "strings/checks_texts.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

// The test program points the user folders at a temporary directory; each test starts there
// with no association.
class Association : public WindowTest {
  protected:
    // The folders are emptied before the base SetUp, because the window it brings up reads the
    // association as it starts. remove_all does not fail on a folder that does not exist yet.
    void SetUp() override {
        for (const auto& dir : {Folders().ConfigHome, Folders().DataHome}) {
            std::filesystem::remove_all(dir);
        }
        WindowTest::SetUp();
    }
    static TAssociationFolders Folders() { return UserAssociationFolders(); }
    // Reads the store afresh on every call, so a test sees what reached the disk and not what the
    // form believes. ThisCopy or OtherCopy is judged against the running program's path at that
    // moment.
    static TAssociationState StateNow() { return ReadAssociation(RunningProgramPath(), Folders()).State; }
    // The answers replace any left over from before. click() toggles the box and runs its handlers
    // before it returns, so the dialogs are over and the state is settled when Click() returns.
    void Click(std::deque<TMsgAnswer> answers) {
        dialogs->Answers = std::move(answers);
        form->CheckBoxAssociate->click();
    }
};

TEST_F(Association, AFreshAccountStartsUntickedAndWritesNothing) {
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Unchecked);
    EXPECT_TRUE(dialogs->Calls.empty());
    // Looking at the association at start must not create the store.
    EXPECT_FALSE(std::filesystem::exists(RegistryStorePath(Folders())));
}

TEST_F(Association, TheCheckBoxInstallsAndRemovesAfterAsking) {
    Click({TMsgAnswer::No});
    EXPECT_EQ(dialogs->Calls.back().Text, str::AssocInstallQuestion);
    EXPECT_EQ(dialogs->Calls.back().Caption, str::CaptionQuestion);
    // The click itself had already ticked the box, so a No has to put the old state back.
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Unchecked);
    EXPECT_EQ(StateNow(), TAssociationState::NotAssociated);

    Click({TMsgAnswer::Yes});
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Checked);
    EXPECT_EQ(StateNow(), TAssociationState::ThisCopy);

    Click({TMsgAnswer::No});
    EXPECT_EQ(dialogs->Calls.back().Text, str::AssocRemoveQuestion);
    EXPECT_EQ(dialogs->Calls.back().Icon, TMsgIcon::Warning);
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Checked);
    EXPECT_EQ(StateNow(), TAssociationState::ThisCopy);

    Click({TMsgAnswer::Yes});
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Unchecked);
    EXPECT_EQ(StateNow(), TAssociationState::NotAssociated);
    // Four clicks, four questions: a successful change adds no further message.
    EXPECT_EQ(dialogs->Calls.size(), 4u);
}

TEST_F(Association, ThisCopysAssociationIsTickedWithoutAQuestion) {
    // The window from SetUp started without an association, so a second start is needed to see
    // this one.
    WriteAssociation(RunningProgramPath(), Folders());
    Open();
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Checked);
    EXPECT_TRUE(dialogs->Calls.empty());
}

TEST_F(Association, AnotherCopysAssociationIsOfferedAndCanBeTakenOverLater) {
    // The space in the path has to survive writing and reading, since the question below must name
    // exactly this path.
    WriteAssociation("/opt/other copy/zelvaton", Folders());
    Open(std::nullopt, {TMsgAnswer::No});
    ASSERT_EQ(dialogs->Calls.size(), 1u);
    EXPECT_EQ(dialogs->Calls[0].Caption, RunningProgramPath());
    EXPECT_EQ(dialogs->Calls[0].Text, OtherCopyQuestion("/opt/other copy/zelvaton"));
    EXPECT_EQ(dialogs->Calls[0].Buttons, TMsgButtons::YesNo);
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::PartiallyChecked);
    // The Tag is -1 while another copy holds the association and returns to 0 after the takeover
    // below.
    EXPECT_EQ(form->CheckBoxAssociate->Tag, -1);
    EXPECT_EQ(StateNow(), TAssociationState::OtherCopy);

    Click({TMsgAnswer::No});  // a click on the grey box ticks it and asks to update
    EXPECT_EQ(dialogs->Calls.back().Text, str::AssocUpdateQuestion);
    // A refusal goes back to the grey state, not to unticked: the other copy's association still
    // stands.
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(form->CheckBoxAssociate->Tag, -1);

    Click({TMsgAnswer::Yes});
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Checked);
    EXPECT_EQ(form->CheckBoxAssociate->Tag, 0);
    EXPECT_EQ(StateNow(), TAssociationState::ThisCopy);
}

TEST_F(Association, TakingOverAtStartWritesThisCopy) {
    WriteAssociation("/opt/other/zelvaton", Folders());
    // The Yes is used up during the start, so the takeover happens without a click.
    Open(std::nullopt, {TMsgAnswer::Yes});
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Checked);
    EXPECT_EQ(StateNow(), TAssociationState::ThisCopy);
}

// A system without /proc: the program cannot find its own path. The window still starts; the
// check box is greyed and its hint says why.
TEST_F(Association, WithoutItsOwnPathTheBoxIsGreyAndTheWindowStarts) {
    SetRunningProgramLink("/no/proc/self/exe");
    Open();
    // Restored as soon as the window is up, so that the code after it finds its own path again.
    SetRunningProgramLink({});
    EXPECT_TRUE(dialogs->Calls.empty());
    EXPECT_FALSE(form->CheckBoxAssociate->isEnabled());
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form->CheckBoxAssociate->toolTip().startsWith(Q(str::AssocNoProgramPath)));
    EXPECT_TRUE(form->CheckBoxAssociate->toolTip().contains("/no/proc/self/exe"));
    EXPECT_FALSE(std::filesystem::exists(RegistryStorePath(Folders())));
}

// A store that cannot be parsed is reported at start; ticking the box repairs it.
TEST_F(Association, TickingTheBoxRepairsADamagedStore) {
    // An ofstream does not create directories. Without this the write would fail silently and the
    // window would find no store at all instead of a damaged one.
    std::filesystem::create_directories(RegistryStorePath(Folders()).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // Open().
    std::ofstream(RegistryStorePath(Folders())) << "garbage\n";
    Open();
    ASSERT_EQ(dialogs->Calls.size(), 1u);
    EXPECT_EQ(dialogs->Calls[0].Caption, str::CaptionError);
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Unchecked);
    Click({TMsgAnswer::Yes});
    EXPECT_EQ(dialogs->Calls.back().Text, str::AssocInstallQuestion);
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Checked);
    EXPECT_EQ(StateNow(), TAssociationState::ThisCopy);
}

// A damaged store is reported at start in the window's language, kept beside as
// registry.ini.broken and replaced, so that the next start has nothing to report.
TEST_F(Association, ADamagedStoreIsReportedOnceAndSetAside) {
    const std::filesystem::path store = RegistryStorePath(Folders());
    std::filesystem::create_directories(store.parent_path());
    std::ofstream(store) << "garbage\n";
    Open();
    const std::string kept = store.string() + ".broken";
    ASSERT_EQ(dialogs->Calls.size(), 1u);
    EXPECT_EQ(dialogs->Calls[0].Caption, str::CaptionError);
    EXPECT_EQ(dialogs->Calls[0].Text, std::string(str::AssocStoreDamaged) + str::LineBreak + kept);
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Unchecked);
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "garbage\n");
    // The damaged file was moved and not copied: nothing is left under the store's own name, which
    // reads as no association.
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_EQ(StateNow(), TAssociationState::NotAssociated);

    Open();
    EXPECT_TRUE(dialogs->Calls.empty());
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Unchecked);
}

// A refused change leaves the box as it was before the click: a program path with '%' cannot be
// associated, so the box that the click ticked is unticked again.
TEST_F(Association, ARefusedInstallLeavesTheBoxUnticked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path link = dir.filePath("exe").toStdString();
    // A symbolic link may point to a path that does not exist, so the target needs no real file.
    std::filesystem::create_symlink("/opt/zel%vaton/zelvaton", link);
    SetRunningProgramLink(link);
    Open();
    Click({TMsgAnswer::Yes});
    // Restored before the first ASSERT, which would leave the test on failure and skip this line.
    SetRunningProgramLink({});
    ASSERT_EQ(dialogs->Calls.size(), 2u);
    EXPECT_EQ(dialogs->Calls[0].Text, str::AssocInstallQuestion);
    EXPECT_EQ(dialogs->Calls[1].Caption, str::CaptionError);
    // rfind with start position 0 can match only at the beginning, so this tests that the message
    // starts with the reason.
    EXPECT_EQ(dialogs->Calls[1].Text.rfind(str::AssocPercentInPath, 0), 0u) << dialogs->Calls[1].Text;
    EXPECT_EQ(form->CheckBoxAssociate->checkState(), Qt::Unchecked);
    // The path is refused before anything is written.
    EXPECT_FALSE(std::filesystem::exists(RegistryStorePath(Folders())));
}

}  // namespace
}  // namespace zv::testing
