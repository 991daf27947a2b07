// Texts of impulse responses and decay figures.
#pragma once

namespace zv::str {

// The signal in an impulse response file's comment: "impulse response, cutoff 500 Hz".
inline constexpr const char* IrSignalPrefix = "impulse response, cutoff ";
inline constexpr const char* IrSignalHz = " Hz";

// Why a measured impulse response is refused.
inline constexpr const char* IrWavNotSound = "Файл не читается как звук WAV";
inline constexpr const char* IrWavNotWav = "Это звуковой файл, но не WAV";
// Ends open after the colon: the number of channels found is to follow.
inline constexpr const char* IrWavNotMono =
    "Импульсная характеристика должна быть моно (один канал), а в файле каналов: ";
inline constexpr const char* IrWavEmpty = "В файле нет ни одного отсчета";
// Ends open as well, for the number of the first sample that is NaN or infinite.
inline constexpr const char* IrWavNotFinite =
    "В файле есть отсчеты, не являющиеся числом (NaN или бесконечность), первый из них — номер ";
// 2^23 is 8388608 samples, about 175 seconds at 48000 Hz. The limit is written out in the text, so
// it has to change together with the check it describes.
inline constexpr const char* IrWavTooLong = "Файл слишком длинный: больше 2^23 отсчетов";

inline constexpr const char* IrWavNotAFile = "Это не файл (папка, устройство или канал)";

}  // namespace zv::str

namespace zv::str {

// The decay window, opened from the AFC view's context menu for a slot.
inline constexpr const char* MenuDecay = "Затухание…";
inline constexpr const char* MenuDecayHint =
    "Импульсная характеристика слота, спад Шрёдера по октавам с EDT, T20 и T30 и водопад";
inline constexpr const char* DecayTitle = "Затухание: ";
inline constexpr const char* DecayComputing = "Расчет импульсной характеристики… ";
inline constexpr const char* DecayDone = "Готово";
inline constexpr const char* DecayStopped = "Остановлено";
// One text for three causes: no room, no loudspeakers, or a response that is too long.
inline constexpr const char* DecayRefused =
    "Расчет невозможен: нет комнаты, громкоговорителей или слишком длинный отклик";
inline constexpr const char* DecayStop = "Стоп";
inline constexpr const char* DecayStopHint = "Остановить расчет";
inline constexpr const char* DecayLoad = "Загрузить измеренную ИХ (WAV)…";
inline constexpr const char* DecayLoadHint = "Наложить спад измеренной импульсной характеристики (WAV, моно)";
inline constexpr const char* DecaySaveWav = "Сохранить ИХ как WAV…";
inline constexpr const char* DecaySaveCsv = "Сохранить показатели как CSV…";
inline constexpr const char* DecaySavePng = "Сохранить рисунки как PNG…";
inline constexpr const char* DecayMenu = "Файл";
inline constexpr const char* DecaySaveWavHint =
    "Импульсная характеристика: WAV, 32-бит с плавающей точкой, моно; множитель масштаба в комментарии файла";
inline constexpr const char* DecaySaveCsvHint = "EDT, T20 и T30 по полосам с коэффициентами корреляции";
inline constexpr const char* DecaySavePngHint = "Три рисунка окна одним файлом PNG";
// The caption stands before the bar and the file pattern after it; the same form holds for the two
// filters below.
inline constexpr const char* DecayWavFilter = "Звук WAV|*.wav";
inline constexpr const char* DecayCsvFilter = "Таблица CSV|*.csv";
inline constexpr const char* DecayPngFilter = "Рисунок PNG|*.png";
// The pictures: titles, axis captions and legends.
inline constexpr const char* DecayIrTitle =
    "Импульсная характеристика (каждая — к своему наибольшему отсчету)";
// Relative units, because each response is scaled to its own largest sample: the heights of model
// and measurement do not compare their absolute levels.
inline constexpr const char* DecayIrValueAxis = "отн. ед.";
inline constexpr const char* DecayCurveTitle = "Спад Шрёдера по октавам";
inline constexpr const char* DecayFallModelTitle = "Водопад (кумулятивный спад спектра): модель";
inline constexpr const char* DecayFallMeasuredTitle = "Водопад (кумулятивный спад спектра): измерение";
inline constexpr const char* DecayFallEmpty = "Водопад еще не рассчитан";
inline constexpr const char* DecayTimeAxis = "время, мс";
inline constexpr const char* DecayFreqAxis = "частота, Гц";
inline constexpr const char* DecayLevelAxis = "уровень, дБ";
// The leading space separates the unit from a number in front of it; the axis captions above carry
// their units themselves.
inline constexpr const char* DecayDbUnit = " дБ";
inline constexpr const char* DecayHzUnit = " Гц";
inline constexpr const char* DecayLegendModel = "модель";
inline constexpr const char* DecayLegendMeasured = "измерение (по наибольшему отсчету)";
inline constexpr const char* DecayLegendMeasuredShort = "измерение";
inline constexpr const char* DecayBandWhole = "вся полоса";
// The r after each time is the correlation coefficient belonging to it. The three equal headings
// differ only by position, so a time and its r must stay side by side.
inline constexpr const char* DecayColumns[] = {"Полоса", "EDT, с", "r", "T20, с", "r", "T30, с", "r"};
inline constexpr const char* DecayMeasured = " (измерение)";
inline constexpr const char* DecayComputingRest = "Расчет спада и водопада…";
// Reverberation time from the formulas, beside the table: "По формулам: Сэбин 0,52 с, Эйринг 0,47 с".
inline constexpr const char* DecayEstimatePrefix = "По формулам: Сэбин ";
// Closes the Sabine figure with its unit and opens the Eyring one; DecayEstimateSeconds then
// closes the second figure.
inline constexpr const char* DecayEstimateEyring = " с, Эйринг ";
inline constexpr const char* DecayEstimateSeconds = " с";
inline constexpr const char* DecayEstimateNone = "—";

// The settings of the computation and of the waterfall.
inline constexpr const char* DecayRateLabel = "Дискретизация, Гц:";
// The range 1000 to 384000 is repeated in DecayRateRule; both texts must name the same limits.
inline constexpr const char* DecayRateHint =
    "Частота дискретизации импульсной характеристики и сохраняемого WAV, Гц: целое число от 1000 до 384000 "
    "(измерительные программы обычно ждут 48000)";
inline constexpr const char* DecayCutoffLabel = "Срез, Гц:";
// The upper limit moves with the sampling rate: 0.4 of 48000 Hz is 19200 Hz, and at the lowest
// rate of 1000 Hz it is 400 Hz.
inline constexpr const char* DecayCutoffHint =
    "Частота среза фильтра, ограничивающего полосу импульса, Гц: от 10 до 0,4 частоты дискретизации "
    "(по умолчанию — верх сетки частот АЧХ)";
inline constexpr const char* DecayFallLabel = "Водопад, Гц:";
// 20 Hz is the default, not the limit: DecayFallRulePrefix allows a lower frequency from 0 Hz.
inline constexpr const char* DecayFallLoHint = "Нижняя частота водопада, Гц (по умолчанию 20)";
inline constexpr const char* DecayFallDash = "–";
// Half of the lowest rate, 1000 Hz, is 500 Hz, so the default of 300 Hz fits every permitted rate.
inline constexpr const char* DecayFallHiHint =
    "Верхняя частота водопада, Гц (по умолчанию 300); меньше половины частоты дискретизации";
inline constexpr const char* DecayRecompute = "Пересчитать";
inline constexpr const char* DecayRecomputeHint =
    "Рассчитать заново с указанными дискретизацией, срезом и полосой водопада (так же после ввода в поле — "
    "Enter или переход к другому полю)";
inline constexpr const char* DecayFallSourceHint =
    "Чей водопад показан: рассчитанной импульсной характеристики или загруженной измеренной";
// Model first, measurement second, the order in which the hint above names them; code that picks
// by index depends on it.
inline constexpr const char* DecayFallSources[] = {"модель", "измерение"};
inline constexpr const char* DecayFallViewHint =
    "Водопад как изображение «частота — время» с цветовой шкалой в дБ или как спектры в перспективе "
    "(первый — сзади, поздние — ближе)";
// The image comes first and the spectra in perspective second, as in the hint.
inline constexpr const char* DecayFallViews[] = {"изображение", "срезы 3-D"};
// Why a typed value is refused (after "Введено некорректное число!").
inline constexpr const char* DecayRateRule = "Дискретизация: целое число герц от 1000 до 384000";
// Ends open for the limit worked out from the current rate, with DecayRuleHz after it: a rate of
// 48000 Hz calls for 19200.
inline constexpr const char* DecayCutoffRulePrefix =
    "Срез: от 10 Гц до 0,4 частоты дискретизации, то есть до ";
// The adjacent literals join into one text that ends open for half the rate, 24000 at 48000 Hz.
// Unlike the cutoff's limit, this one is itself excluded.
inline constexpr const char* DecayFallRulePrefix =
    "Водопад: нижняя частота от 0 Гц и меньше верхней, верхняя меньше половины частоты дискретизации, то "
    "есть "
    "меньше ";
inline constexpr const char* DecayRuleHz = " Гц";

}  // namespace zv::str
