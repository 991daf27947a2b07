// Texts of the file formats' readers and writers shown in the window.
#pragma once

namespace zv::str {

// Measurement files that cannot be read, as the whole-file reason of MeasurementUnread.
inline constexpr const char* MeasurementMissing = "Файл не найден.";
inline constexpr const char* MeasurementNotAFile =
    "Это не файл (папка, устройство или канал), он не читается как измерение.";
// A data line whose level lies beyond any physical value.
inline constexpr const char* MeasurementLevelOutOfRange = "уровень больше 1000 дБ по модулю";

}  // namespace zv::str
