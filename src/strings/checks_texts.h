// Texts of the checks that keep damaged settings and vanished microphones out of the work.
#pragma once

namespace zv::str {

// A store of the association that cannot be read as one: the start-up keeps its contents in the
// file named after LineBreak and starts from an empty store, so the association counts as absent.
inline constexpr const char* AssocStoreDamaged =
    "Файл настроек ассоциаций поврежден и заменен пустым; ассоциацию можно установить заново. "
    "Прежнее содержимое сохранено в файле:";

// The wall fit of a measurement whose microphone was deleted from the list after the import.
inline constexpr const char* FitMicrophoneGone = "микрофон измерения удален из списка микрофонов.";

}  // namespace zv::str
