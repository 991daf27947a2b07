// Texts of the project history (undo and redo) and of refused entries that return to the value
// from before the edit.
#pragma once

namespace zv::str {

// Names of the history's steps, one per kind of user action.
inline constexpr const char* StepRoomSize = "Размер комнаты";
inline constexpr const char* StepReflect = "Коэффициент отражения";
inline constexpr const char* StepAmp = "Мощность громкоговорителей";
inline constexpr const char* StepSpeedSound = "Скорость звука";
inline constexpr const char* StepPosition = "Координаты элементов";
inline constexpr const char* StepDelay = "Задержка громкоговорителей";
inline constexpr const char* StepNew = "Новый элемент";
inline constexpr const char* StepCopy = "Копирование элементов";
inline constexpr const char* StepDelete = "Удаление элементов";
inline constexpr const char* StepMicLine = "Линия микрофонов";
inline constexpr const char* StepShift = "Сдвиг выбранных элементов";
inline constexpr const char* StepOptimiseApply = "Применение результата оптимизации";
inline constexpr const char* StepOptimiseRestore = "Отмена применения оптимизации";
inline constexpr const char* StepPlacementApply = "Применение расстановки";
inline constexpr const char* StepPlacementRestore = "Отмена применения расстановки";
inline constexpr const char* StepFitApply = "Применение подбора коэффициентов стен";
inline constexpr const char* StepFitRestore = "Отмена применения подбора коэффициентов стен";

// The last line of the message about a refused entry: what the field shows again.
inline constexpr const char* EntryRestoredPrefix = "Восстановлено значение до правки: ";
inline constexpr const char* EntryRestoredEmpty = "Поле возвращено к состоянию до правки (пустое).";

// Rules of the map slots' fields, told when a refused value is replaced.
inline constexpr const char* AreaFreqRule = "Частота должна быть больше нуля";
inline constexpr const char* AreaShiftRule = "Сдвиг плоскости должен быть больше нуля";

}  // namespace zv::str
