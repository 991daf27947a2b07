// Texts of the file association beyond the check box's questions.
#pragma once

namespace zv::str {

// A store of the association that cannot be read as one: the start-up keeps its contents in the
// file named after LineBreak and starts from an empty store, so the association counts as absent.
inline constexpr const char* AssocStoreDamaged =
    "Файл настроек ассоциаций поврежден и заменен пустым; ассоциацию можно установить заново. "
    "Прежнее содержимое сохранено в файле:";

}  // namespace zv::str
