// The messages of a failed load or save, as the user reads them. The expected texts are written
// out letter for letter, not built from the constants the window uses, so that a changed word in
// a constant shows here.
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "service/project_file.h"
#include "service/safe_write.h"
#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

// Fails as a write to a full disk does, returning -1 with ENOSPC in errno, so the full-disk
// message can be tested without filling a disk.
long FailingWrite(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

class MessageTexts : public WindowTest {
  protected:
    // Only builds the path and creates nothing, so it also serves names that must not exist.
    std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }

    std::string WriteBytes(const char* name, const std::vector<std::uint8_t>& bytes) const {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return PathOf(name);
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(MessageTexts, LoadAndSaveFailuresReadAsWritten) {
    ASSERT_TRUE(dir_.isValid());
    const std::string folder = PathOf("folder.zvproj");
    std::filesystem::create_directory(folder);
    const std::string fifo = PathOf("fifo.zvproj");
    // A blocking open of a FIFO for reading waits for a writer, so a load that did so would hang
    // here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = PathOf("locked.zvproj");
    std::ofstream(locked) << "kept";
    // Must follow the write above: owner_read replaces the whole mode and takes away the write
    // permission.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    // The folder "no" is never made, so this one path serves both the load and the save case.
    const std::string missing = PathOf("no/room.zvproj");
    const std::string plain = PathOf("plain.zvproj");

    TProjectFile file;
    file.Project.RoomX = 1234;
    file.SpeedSound = 343;
    const std::vector<std::uint8_t> bytes = EncodeProject(file);
    std::vector<std::uint8_t> newer = bytes;
    // The version text starts at byte 15, so byte 16 is its second character.
    newer[16] = '2';  // "02.00"
    std::vector<std::uint8_t> extend = bytes;
    const std::string kind = "ZVProjectExtend";
    // The 15 characters fill bytes 0 to 14 and stop just before the version, which stays as
    // encoded.
    std::copy(kind.begin(), kind.end(), extend.begin());
    const std::string newerPath = WriteBytes("newer.zvproj", newer);
    const std::string extendPath = WriteBytes("extend.zvproj", extend);
    const std::string textPath = WriteBytes("text.zvproj", {'h', 'e', 'l', 'l', 'o'});

    enum TAction { Load, Save };
    const struct {
        const char* What;
        TAction Action;
        std::string Path;
        // Set only in the full-disk case; nullptr in the others.
        TSafeWriteFunction Write;
        std::string Caption;
        std::string Text;
    } cases[] = {
        {"load: missing", Load, missing, nullptr,
         "Ошибка:", "Не удалось открыть файл " + missing + "\n\rНет такого файла или папки."},
        {"load: folder", Load, folder, nullptr,
         "Ошибка:", "Не удалось открыть файл " + folder + "\n\rЭто папка, а не файл."},
        {"load: FIFO", Load, fifo, nullptr, "Ошибка:",
         "Не удалось открыть файл " + fifo + "\n\rЭто не обычный файл (канал, устройство или сокет)."},
        {"load: not a project", Load, textPath, nullptr,
         "Ошибка:", "Файл не является проектом Zelvaton, либо поврежден."},
        {"load: complex room", Load, extendPath, nullptr,
         "Предупреждение:", "Файл типа ExtendedRoom не поддерживается данной версией программы."},
        {"load: newer version", Load, newerPath, nullptr, "Предупреждение:",
         "Файл создан в старшей версии Zelvaton 2.0\n\rСовместимость не гарантируется. Все равно загрузить?"},
        {"save: missing folder", Save, missing, nullptr,
         "Ошибка:", "Не удалось создать файл " + missing + "\n\rНет такого файла или папки."},
        {"save: folder", Save, folder, nullptr,
         "Ошибка:", "Не удалось создать файл " + folder + "\n\rЭто папка, а не файл."},
        {"save: FIFO", Save, fifo, nullptr, "Ошибка:",
         "Не удалось создать файл " + fifo + "\n\rЭто не обычный файл (канал, устройство или сокет)."},
        {"save: write-protected", Save, locked, nullptr,
         "Ошибка:", "Не удалось сохранить файл " + locked + "\n\rФайл защищён от записи."},
        {"save: full disk", Save, plain, FailingWrite, "Ошибка:",
         "Недостаточно места на диске!\n\rОсвободите мето на диске или попробуйте сохранить на другом диске"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The recorder is shared by all cases; without clearing, Calls[0] would be an earlier
        // case's message.
        dialogs->Calls.clear();
        // The reply for the newer-version case, whose text asks whether to load anyway.
        dialogs->Answers = {TMsgAnswer::No};
        SetSafeWriteFunction(c.Write);
        if (c.Action == Load) {
            form->LoadProject(c.Path);
        } else {
            form->SaveProject(c.Path);
        }
        // Reset before the checks: a failed ASSERT leaves the test at once, and FailingWrite would
        // stay set for later tests.
        SetSafeWriteFunction(nullptr);
        // Demands exactly one message per case and guards the Calls[0] reads below.
        ASSERT_EQ(dialogs->Calls.size(), 1u);
        EXPECT_EQ(dialogs->Calls[0].Caption, c.Caption);
        EXPECT_EQ(dialogs->Calls[0].Text, c.Text);
    }
}

}  // namespace
}  // namespace zv::testing
