// Every text the user sees, exactly as the program shows it. Two-line messages join their lines
// with a line feed followed by a carriage return; the dialog layer turns that pair into one break.
#pragma once

namespace zv::str {

// The constants are plain char pointers. In UTF-8 a Cyrillic letter takes two bytes, so strlen
// gives bytes rather than letters, and cutting a text at a byte count can split a letter. Two
// constants cannot be joined with +; one side has to be a std::string first. Comparing them with
// == compares addresses, not texts.
inline constexpr const char* AppCaption = "Zelvaton 1.00beta";
inline constexpr const char* LineBreak = "\n\r";

// Name prefixes of list entries and group choices.
inline constexpr const char* LSPrefix = "LS_";
inline constexpr const char* MicPrefix = "Mic_";
// Unlike LS_ and Mic_, this prefix has no underscore: group 1 reads GrLS1, while a microphone
// reads Mic_1.
inline constexpr const char* GrLSPrefix = "GrLS";
inline constexpr const char* NoChoice = "-";

// Message box captions.
inline constexpr const char* CaptionWarning = "Предупреждение:";
inline constexpr const char* CaptionError = "Ошибка:";
inline constexpr const char* CaptionQuestion = "Вопрос:";

// Tabs.
inline constexpr const char* TabRoom = "Параметры комнаты";
inline constexpr const char* TabLoudspeakers = "Параметры громкоговорителей";
inline constexpr const char* TabMicrophones = "Параметры микрофона";
inline constexpr const char* TabAfc = "Вывод: АЧХ стационарного сигнала";
inline constexpr const char* TabInterference = "Вывод: Интерференция в плоскости";
inline constexpr const char* TabBurst1 = "Вывод: Бурст-тон [ 1 ]";
inline constexpr const char* TabBurst2 = "Вывод: Бурст-тон [ 2 ]";
inline constexpr const char* TabSettings = "Настройки";

// Slot status texts.
inline constexpr const char* StatusComputing = "Расчет";
inline constexpr const char* StatusDone = "Готово";
inline constexpr const char* StatusNoRoom = "Комн???";
inline constexpr const char* StatusNoLoudspeakers = "Нет ГГ";
inline constexpr const char* StatusBadSize = "Размеры";
// Has no leading space, unlike HertzSuffix and MeasurementDb, so a number joins it directly, as in
// 45%.
inline constexpr const char* PercentSuffix = "%";

// Room panel.
inline constexpr const char* LabelWidth = "Ширина (Х), мм:";
inline constexpr const char* LabelDepth = "Глубина (Y), мм:";
inline constexpr const char* LabelHeight = "Высота (Z), мм:";
inline constexpr const char* LabelReflectGeneral = "Общий:";
inline constexpr const char* LabelFront = "Фронт:";
inline constexpr const char* LabelBack = "Тыл:";
inline constexpr const char* LabelRight = "Право:";
inline constexpr const char* LabelLeft = "Лево:";
inline constexpr const char* LabelTop = "Верх:";
inline constexpr const char* LabelBottom = "Низ:";
// Sizes are entered in millimetres while area and volume are given in metres, so the products need
// dividing by 10^6 and 10^9: 5000 by 4000 mm is 20 m2, and with a height of 2500 mm the volume is
// 50 m3.
inline constexpr const char* AreaUnit = "м2";
inline constexpr const char* VolumeUnit = "м3";
inline constexpr const char* GroupEnterParams = "2. Введите параметры:";
// Carries the same number as GroupEnterParams because the two are alternative headings for step 2;
// renumbering one means renumbering the other.
inline constexpr const char* GroupNotAvailable = "2. Пока недоступно...";
inline constexpr const char* ProjectTypeSimple = "Простая комната (параллелепипед)";
inline constexpr const char* ProjectTypeComplex = "Комната сложной формы";
inline constexpr const char* Millimetres = "мм";

// Loudspeaker and microphone panels.
inline constexpr const char* LabelAmp = "Мощность:";
inline constexpr const char* GroupLSSet = "1. Набор громкоговорителей:";
inline constexpr const char* GroupChooseLS = "2. Выберите громкоговоритель:";
inline constexpr const char* GroupSelected = "2. Выбранные элементы:";
inline constexpr const char* ButtonNew = "Новый";
inline constexpr const char* ButtonCopy = "Копия";
inline constexpr const char* ButtonDelete = "Удалить";
// Stands in for a number when the selected entries do not share one value, so a field showing it
// must not be parsed as a number.
inline constexpr const char* SeveralValues = "Несколько значений";
inline constexpr const char* GroupMicLine = "Создать линию микрофонов:";
inline constexpr const char* ButtonCreate = "Создать";
inline constexpr const char* LabelCount = "Кол-во:";

// AFC panel.
inline constexpr const char* LabelFreqLo = "Нижняя частота, Гц:";
inline constexpr const char* LabelFreqHi = "Верхняя частота, Гц:";
inline constexpr const char* LabelFreqPoints = "Точек по горизонтали:";
inline constexpr const char* CheckLogarithm = "Логарифм";
inline constexpr const char* ButtonRecalcAll = "Пересчитать все графики";
inline constexpr const char* GroupPlotSettings = "1. Настройки графика:";
inline constexpr const char* GroupPlotOutput = "2. Вывод на график:";

// Interference panel.
inline constexpr const char* OrientationCaption = "Ориентация сечения";
inline constexpr const char* OrientationHorizontal = "Горизонталь";
inline constexpr const char* OrientationFront = "Фронт";
inline constexpr const char* OrientationSide = "Профиль";
inline constexpr const char* LabelPlanePoints = "Точек по плоскости";
inline constexpr const char* LabelPalette = "Цветовая палитра";
inline constexpr const char* PaletteContrast = "Контраст";
inline constexpr const char* PaletteTarnish = "Побежалость";
inline constexpr const char* PaletteHotMetal = "Горячий металл";
inline constexpr const char* PaletteGrey = "Серый";
inline constexpr const char* ColumnGroup = "Набор ГГ";
inline constexpr const char* ColumnFreq = "Частота";
inline constexpr const char* ColumnShift = "Сдвиг";

// Burst-tone panels (controls without behaviour).
inline constexpr const char* LabelBurstFreq = "Частота, Гц:";
inline constexpr const char* LabelPeriods = "Периодов:";
inline constexpr const char* LabelWaveform = "Форма сигнала:";
inline constexpr const char* WaveSine = "Синус";
inline constexpr const char* WaveSquare = "Меандр";
inline constexpr const char* LabelBurstGroup = "Группа ГГ:";
inline constexpr const char* LabelBurstMic = "Микрофон:";

// Tone bursts: refusals of a burst slot (the response would be too long; the signal is out of its
// limits).
inline constexpr const char* StatusTooLong = "Долго";
// Covers a signal outside its limits; the limits themselves are spelled out for the user in
// BurstFreqRule and BurstPeriodsRule.
inline constexpr const char* StatusBadSignal = "Сигнал?";
inline constexpr const char* BurstTimeUnit = "мс";
// Burst files: the comment of a sound file (scale, time of the first sample) and write failures.
inline constexpr const char* BurstWavScalePrefix = "sample = pressure * ";
inline constexpr const char* BurstWavFirstSample = "; first sample at ";
inline constexpr const char* BurstWavMs = " ms";
inline constexpr const char* BurstWriteFailed = "Не удалось записать файл";
// A WAV header stores the sample rate as an integer. The rate is the signal frequency times the
// samples per period: 62.5 Hz with 32 samples gives 2000 Hz, which can be written, while 33
// samples give 2062.5 Hz, which cannot.
inline constexpr const char* BurstWavRate = "Частота дискретизации должна быть целым числом Гц";
// Burst tabs: field rules, column titles, hints.
inline constexpr const char* BurstFreqRule = "Частота может принимать значения от 10 до 500 Гц";
inline constexpr const char* BurstPeriodsRule = "Число периодов может быть только целым, от 1 до 200";
inline constexpr const char* LabelBurstSamples = "Отсчетов на период:";
// A square wave is made of odd harmonics, and sampling keeps those below half the rate. With 20
// samples per period the limit lies at the 10th harmonic, so the 9th is the last odd one that
// fits; a sine needs far fewer samples.
inline constexpr const char* BurstSamplesHint =
    "Частота дискретизации в отсчетах на период сигнала; меандру полезно больше";
inline constexpr const char* BurstColumnMic = "Микрофон";
inline constexpr const char* BurstColumnPeriods = "Периодов";
inline constexpr const char* BurstColumnColor = "Цвет";
inline constexpr const char* BurstWaveHint = "Форма сигнала: синус или меандр";
inline constexpr const char* BurstRecalcHint = "Пересчитать графики, устаревшие после изменений";
inline constexpr const char* BurstGroupHint = "Группа громкоговорителей";
inline constexpr const char* BurstMicHint = "Микрофон";
inline constexpr const char* BurstShowHint = "Показать на графике";
inline constexpr const char* BurstColorHint = "Цвет графика";
// Stopping is reached by a double click or the right button on the status itself, and a stopped
// calculation is started again by the button whose caption is quoted here. That caption repeats
// ButtonRecalcAll word for word, so the two have to change together.
inline constexpr const char* BurstStatusHint =
    "Состояние расчета. Двойной щелчок или правая кнопка останавливают идущий расчет; "
    "«Пересчитать все графики» запускает его снова";
// Burst plot: its context menu (named as the other views' menus; the picture entry is
// MenuSaveImage, a slot entry SlotEntryPrefix, its number and its choices) and file dialogs. The
// WAV entry's hint is BurstWavScaleHint and the factor.
inline constexpr const char* BurstMenuCsv = "Экспорт графиков (CSV)…";
inline constexpr const char* BurstMenuWav = "Экспорт отклика (WAV)…";
inline constexpr const char* BurstWavScaleHint = "Отсчет WAV = давление × ";
inline constexpr const char* BurstSavePngTitle = "Сохранить рисунок";
// Dialog filters are pairs of label and pattern separated by "|". A label without its pattern
// would shift the pairs after it.
inline constexpr const char* BurstPngFilter = "Рисунок PNG|*.png";
inline constexpr const char* BurstSaveCsvTitle = "Сохранить графики";
inline constexpr const char* BurstCsvFilter = "Таблица CSV|*.csv";
inline constexpr const char* BurstSaveWavTitle = "Сохранить звук";
inline constexpr const char* BurstWavFilter = "Звук WAV|*.wav";
// The signal named in a sound file's comment: wave, frequency, BurstSignalHz, periods, BurstSignalPeriods.
inline constexpr const char* BurstSignalSine = "sine ";
inline constexpr const char* BurstSignalSquare = "square ";
inline constexpr const char* BurstSignalHz = " Hz, ";
inline constexpr const char* BurstSignalPeriods = " periods";

// Settings panel.
inline constexpr const char* LabelSpeedSound = "Скорость звука, м/с:";
// Chooses how the frequencies are spaced. From 20 to 320 Hz in 5 points the linear series is 20,
// 95, 170, 245, 320 and the exponential one 20, 40, 80, 160, 320, which puts the same number of
// points in each octave.
inline constexpr const char* LabelFreqSeries = "Ряд частот в АЧХ:";
inline constexpr const char* FreqSeriesLinear = "Линейный";
inline constexpr const char* FreqSeriesExponential = "Экспоненциальный";
inline constexpr const char* GroupGlobalSettings = "Глобальные настройки:";
inline constexpr const char* CheckAssociate = "Ассоциация файлов *.zvproj";
inline constexpr const char* ButtonSaveProject = "Сохранить проект";
inline constexpr const char* ButtonLoadProject = "Загрузить проект";

// Start-up: a project path from the command line that cannot be opened; the system's reason follows.
inline constexpr const char* CannotOpenFile = "Не удалось открыть файл ";
inline constexpr const char* CannotCreateFile = "Не удалось создать файл ";

// Hint of the microphone count field, followed by how many microphones can still be added.
inline constexpr const char* CapacityHintPrefix = "Максимум ";
inline constexpr const char* ListFullNew = "Добавление нового элемента невозможно!";
// Speaks of all the selected entries because copying needs as many free places as there are
// entries selected: 3 selected in a list of 30 would make 33, over the limit of 32 that ListLimit
// names.
inline constexpr const char* ListFullCopy = "Копирование всех выделенных элементов невозможно!";
inline constexpr const char* ListLimit = "В списке не может быть более 32 элементов.";

// Position fields and their scripts.
inline constexpr const char* ScriptHint = "Поддерживает скрипт формата \"/###\". Подробнее в справке";
inline constexpr const char* BadScript = "Введен некорректный скрипт!";
inline constexpr const char* ScriptHelp = "Подробнее о составлении скриптов читайте в справке";
// Zero is allowed and means no delay. The optimiser keeps to the same rule, since its delays are
// searched from 0 upwards.
inline constexpr const char* DelayRule = "Задержка может принимать только положительные значения или 0";
inline constexpr const char* CoordinateRule = "Координаты должны находиться в пределах размера комнаты";

// Rejected input.
inline constexpr const char* BadNumber = "Введено некорректное число!";
inline constexpr const char* RoomSizeRule = "Размер комнаты может принимать только положительные значения";
// The range stops short of 1 because a wall with coefficient 1 returns everything and the
// reflections would not die away. Even at 0.99 a hundred reflections leave 0.99^100, about 37
// percent, against about 0.6 percent at 0.95.
inline constexpr const char* ReflectRule = "Коэффициент отражения может принимать значения от 0 до 0.99";
// Travel time is distance divided by this speed, so zero has to be refused before any calculation.
inline constexpr const char* SpeedSoundRule = "Скорость звука должна быть больше нуля";

// Project files: dialogs and messages of saving and loading.
inline constexpr const char* ProjectFileSuffix = ".zvproj";
inline constexpr const char* OpenProjectTitle = "Открыть проект Zelvaton";
inline constexpr const char* OpenProjectFilter = "Проект Zelvaton|*.zvproj|Все файлы|*.*";
inline constexpr const char* SaveProjectTitle = "Сохранить проект Zelvaton";
inline constexpr const char* SaveProjectFilter = "Проект Zelvaton|*.zvproj";
// The line break is written into the literal as the same two characters that LineBreak holds,
// because a constant pointer cannot be pasted into a string literal. A change of LineBreak has to
// be repeated here and in MeasurementLimit.
inline constexpr const char* DiskFull =
    "Недостаточно места на диске!\n\rОсвободите мето на диске или попробуйте сохранить на другом диске";
inline constexpr const char* NotAProject = "Файл не является проектом Zelvaton, либо поврежден.";
// The newer-version question: the prefix, the version ("1.5"), LineBreak, the question.
inline constexpr const char* NewerVersionPrefix = "Файл создан в старшей версии Zelvaton ";
inline constexpr const char* NewerVersionQuestion = "Совместимость не гарантируется. Все равно загрузить?";
inline constexpr const char* ExtendNotSupported =
    "Файл типа ExtendedRoom не поддерживается данной версией программы.";

// Map view: the label of a shown slot is the slot number, AreaLabelRange, the lowest level,
// AreaLabelTo, the highest level, AreaLabelDb, AreaLabelFreq and the frequency in Hz.
inline constexpr const char* AreaLabelRange = ") SPL: ";
inline constexpr const char* AreaLabelTo = " .. ";
inline constexpr const char* AreaLabelDb = "dB,";
inline constexpr const char* AreaLabelFreq = " F=";

// File association. The start-up question about another copy's association joins CaptionWarning,
// AssocOtherCopy, the path found, AssocOtherCopyAdvice and AssocUpdateQuestion with LineBreak; its
// caption is the running program's path. The check box asks AssocUpdateQuestion,
// AssocInstallQuestion or AssocRemoveQuestion.
inline constexpr const char* AssocOtherCopy =
    "Обнаружены файловые ассоциации, принадлежащие другой копии Zelvaton:";
inline constexpr const char* AssocOtherCopyAdvice =
    "Если Вы хотите чтобы проекты Zelvaton *.zvproj открывались настоящей копией программы, необходимо "
    "обновить файловые ассоциации.";
// Used both in the start-up question and by the check box, so its wording has to make sense alone
// and after AssocOtherCopyAdvice.
inline constexpr const char* AssocUpdateQuestion = "Обновить файловые ассоциации?";
inline constexpr const char* AssocInstallQuestion = "Установить файловые ассоциации?";
inline constexpr const char* AssocRemoveQuestion = "Вы точно хотите удалить файловые ассоциации?";

// Why a project could not be opened, created or saved: the message names the file, then after
// LineBreak one of these reasons (or the system's text for a rarer cause).
inline constexpr const char* CannotSaveFile = "Не удалось сохранить файл ";
// The reasons below are whole sentences with a capital and a full stop because they stand on their
// own line. A new one should follow that form, unlike the lower-case reasons that continue a
// sentence elsewhere in these texts.
inline constexpr const char* ReasonFolder = "Это папка, а не файл.";
// A pipe, device or socket has a name like a file, but reading it may wait without end, and it has
// no stored contents to load or replace.
inline constexpr const char* ReasonNotRegular = "Это не обычный файл (канал, устройство или сокет).";
inline constexpr const char* ReasonWriteProtected = "Файл защищён от записи.";
// Names the folder too, because a missing folder anywhere in the path gives the same failure as a
// missing file.
inline constexpr const char* ReasonMissing = "Нет такого файла или папки.";
inline constexpr const char* ReasonNoAccess = "Нет доступа.";
inline constexpr const char* ReasonReadOnlyDisk = "Диск доступен только для чтения.";
inline constexpr const char* ReasonNameTooLong = "Слишком длинное имя.";
// Also the answer for links that point at each other in a circle, where following them would not
// end.
inline constexpr const char* ReasonTooManyLinks = "Слишком много символических ссылок.";

// File association: a program path the desktop cannot launch (the path follows after LineBreak),
// and the hint of the grey check box when the program's own path cannot be found (the reason
// follows).
inline constexpr const char* AssocPercentInPath =
    "Ассоциация невозможна: путь к программе содержит знак %, с которым рабочий стол не сможет её "
    "запустить. Переместите программу в папку без этого знака.";
// Ends in a colon and a space because the reason continues the same line, whereas the path shown
// with AssocPercentInPath goes on a line of its own.
inline constexpr const char* AssocNoProgramPath =
    "Ассоциация недоступна: не удалось определить путь к программе: ";

// Exports from the views (context menu of the drawing surface), room modes and unsaved work.
inline constexpr const char* MenuSaveImage = "Сохранить изображение…";
inline constexpr const char* MenuSaveImageHint = "Записать картинку, как она показана, в файл PNG";
inline constexpr const char* MenuExportCurves = "Экспорт кривых (CSV)…";
// Promises curves that are both shown and finished; a slot still computing or hidden is left out.
// MenuNoResults is the text for when nothing qualifies.
inline constexpr const char* MenuExportCurvesHint =
    "Записать уровни (дБ) и фазы (градусы) всех показанных готовых графиков в таблицу CSV";
inline constexpr const char* MenuExportRew = "Экспорт кривой для REW…";
inline constexpr const char* MenuExportRewHint =
    "Записать АЧХ одного слота в текстовый файл, который читают программы измерений";
inline constexpr const char* MenuExportLevels = "Экспорт уровней (CSV)…";
inline constexpr const char* MenuExportLevelsHint = "Записать уровни карты одного слота в таблицу CSV";
inline constexpr const char* MenuNoResults = "Нет готовых результатов";
// An axial mode depends on one room dimension, a tangential one on two. At 343 m/s a length of 5 m
// has its first axial mode at 343 / (2 × 5) = 34.3 Hz; together with a width of 4 m (42.9 Hz) the
// first tangential mode is at about 54.9 Hz.
inline constexpr const char* MenuShowModes = "Показать моды помещения";
inline constexpr const char* MenuShowModesHint =
    "Отметить вверху графика частоты мод комнаты: длинные штрихи — аксиальные, короткие — тангенциальные";
// A slot entry of the menus: SlotEntryPrefix, the slot number, ": ", the slot's choices.
inline constexpr const char* SlotEntryPrefix = "Слот ";
inline constexpr const char* HertzSuffix = " Гц";
inline constexpr const char* ExportImageTitle = "Сохранить изображение";
inline constexpr const char* ExportImageFilter = "Изображение PNG|*.png";
inline constexpr const char* ExportCsvTitle = "Экспорт в таблицу CSV";
inline constexpr const char* ExportCsvFilter = "Таблица CSV|*.csv";
inline constexpr const char* ExportRewTitle = "Экспорт кривой для REW";
inline constexpr const char* ExportRewFilter = "Текстовый файл|*.txt";
// A write that failed: the prefix, the path, LineBreak and the system's reason.
inline constexpr const char* ExportWriteFailed = "Не удалось записать файл ";
inline constexpr const char* SaveChangesQuestion = "Сохранить изменения в проекте?";
// The buttons of that question.
inline constexpr const char* ButtonYes = "Да";
inline constexpr const char* ButtonNo = "Нет";
inline constexpr const char* ButtonCancel = "Отмена";
// The window's caption with a project file: AppCaption, CaptionFileSeparator and the file name;
// CaptionUnsavedMark follows while the project has changed since it was loaded or saved.
inline constexpr const char* CaptionFileSeparator = " — ";
// Follows the file name without a space: a changed project reads "Zelvaton 1.00beta —
// room.zvproj*".
inline constexpr const char* CaptionUnsavedMark = "*";
// Seat-to-seat optimiser: the button on the loudspeaker tab and its dialog. The caption is
// OptCaption followed by the group number.
inline constexpr const char* ButtonOptimise = "Подобрать усиление и задержки…";
inline constexpr const char* HintOptimise =
    "Подобрать усиление, полярность и задержку громкоговорителей текущего набора так, чтобы АЧХ "
    "на выбранных местах была как можно более одинаковой и ровной";
inline constexpr const char* OptCaption = "Подбор усиления и задержек: набор ГГ ";
inline constexpr const char* OptGroupSeats = "1. Места (микрофоны):";
inline constexpr const char* OptGroupSpeakers = "2. Изменяемые ГГ:";
inline constexpr const char* OptGroupBand = "3. Полоса и пределы:";
inline constexpr const char* OptGroupResult = "4. Результат:";
// The placement dialog has no band labels of its own and shows the optimiser's, so a new wording
// here has to suit both dialogs.
inline constexpr const char* OptLabelLo = "Нижняя частота, Гц:";
inline constexpr const char* OptLabelHi = "Верхняя частота, Гц:";
// The frequencies are spread by octaves, so the amount of work follows the ratio of the band's
// ends: 20 to 160 Hz is 3 octaves, and 12 points per octave make 36 steps.
inline constexpr const char* OptLabelPoints = "Точек на октаву:";
// The limits are relative to the present power of each loudspeaker, so 0 dB means unchanged, and
// loudspeakers with different powers get different absolute limits.
inline constexpr const char* OptLabelGainLo = "Усиление от, дБ:";
inline constexpr const char* OptLabelGainHi = "Усиление до, дБ:";
inline constexpr const char* OptLabelDelay = "Задержка до, мс:";
inline constexpr const char* OptPolarity = "Разрешить смену полярности";
inline constexpr const char* OptLabelWeight = "Вес неравномерности:";
// Keeps the search from buying evenness with loudness: with a mean level of 80 dB and an allowed
// drop of 6 dB, a result below 74 dB is outside the limit.
inline constexpr const char* OptLabelDrop = "Снижение уровня до, дБ:";
// The five button captions from here to OptClose are shared with the placement dialog, which
// defines hints for them but no captions.
inline constexpr const char* OptRun = "Рассчитать";
inline constexpr const char* OptStop = "Стоп";
inline constexpr const char* OptApply = "Применить";
inline constexpr const char* OptUndo = "Отменить применение";
inline constexpr const char* OptClose = "Закрыть";
inline constexpr const char* OptStageResponses = "Отклики: ";
inline constexpr const char* OptStageSearch = "Поиск: ";
inline constexpr const char* OptDone = "Готово";
inline constexpr const char* OptStopped = "Остановлено: показан лучший найденный результат";
inline constexpr const char* OptStoppedEarly = "Остановлено до начала поиска";
inline constexpr const char* OptApplied = "Применено";
inline constexpr const char* OptRestored = "Прежние значения восстановлены";
// A room of zero size has no walls to reflect from, so the calculation is refused before it
// starts; PlaceNoRoom and FitNoRoom answer the same case in the other two dialogs.
inline constexpr const char* OptNoRoom = "Размер комнаты равен нулю";
inline constexpr const char* OptNoLoudspeakers = "В наборе нет звучащих ГГ";
inline constexpr const char* OptNothingToChange = "Не отмечено ни одного изменяемого ГГ";
inline constexpr const char* OptBadSeats = "Не отмечено ни одного места";
inline constexpr const char* OptBadBand = "Неверная полоса частот";
inline constexpr const char* OptBadGain = "Неверные пределы усиления";
inline constexpr const char* OptBadDelay = "Неверный предел задержки";
inline constexpr const char* OptBadWeight = "Неверный вес неравномерности";
inline constexpr const char* OptBadDrop = "Неверное допустимое снижение уровня";
inline constexpr const char* OptColSpeaker = "ГГ";
inline constexpr const char* OptColAmpBefore = "Мощность до";
inline constexpr const char* OptColAmpAfter = "Мощность после";
inline constexpr const char* OptColDelayBefore = "Задержка до, мс";
inline constexpr const char* OptColDelayAfter = "Задержка после, мс";
inline constexpr const char* OptColBefore = "До";
inline constexpr const char* OptColAfter = "После";
// Spread and unevenness measure different things. Two seats with flat responses at 80 and 84 dB
// have no unevenness but do have a spread, while two identical jagged responses have unevenness
// and no spread.
inline constexpr const char* OptRowSpread = "Разброс между местами, дБ";
inline constexpr const char* OptRowUneven = "Неравномерность, дБ";
inline constexpr const char* OptRowMean = "Средний уровень, дБ";
inline constexpr const char* OptColSeat = "Место";
// The seat columns hold both values in one cell, before and after, in the order the title gives;
// the loudspeaker table has separate columns instead.
inline constexpr const char* OptColSeatMean = "Уровень до / после";
inline constexpr const char* OptColSeatUneven = "Неравн. до / после";
inline constexpr const char* OptColSeatDev = "Откл. до / после";
inline constexpr const char* OptHintSeats = "Микрофоны, на месте которых сидят слушатели";
inline constexpr const char* OptHintSpeakers =
    "Отмеченные ГГ меняют усиление и задержку, остальные остаются как есть";
inline constexpr const char* OptHintBand = "Полоса, в которой выравнивается АЧХ";
inline constexpr const char* OptHintPoints = "Число частот расчета на октаву";
inline constexpr const char* OptHintGain = "Пределы усиления относительно текущей мощности каждого ГГ";
inline constexpr const char* OptHintDelay = "Задержки подбираются от 0 до этого значения";
inline constexpr const char* OptHintPolarity = "Разрешить менять знак мощности (полярность) ГГ";
inline constexpr const char* OptHintWeight =
    "Насколько важна ровность среднего отклика по сравнению с одинаковостью мест";
inline constexpr const char* OptHintDrop = "Насколько средний уровень может упасть ниже исходного, дБ";
inline constexpr const char* OptHintRun = "Рассчитать отклики и подобрать значения";
inline constexpr const char* OptHintStop = "Остановить подбор и показать лучший найденный результат";
inline constexpr const char* OptHintApply = "Записать подобранные мощности и задержки в набор ГГ";
inline constexpr const char* OptHintUndo = "Вернуть мощности и задержки, бывшие до применения";
inline constexpr const char* OptHintClose = "Закрыть окно подбора";
inline constexpr const char* OptHintTables = "Значения до и после подбора";
inline constexpr const char* OptHintPlots = "Уровень на каждом месте в полосе: до подбора и после";
// Measurements: import onto the AFC plot, their list and the wall fit.
inline constexpr const char* MenuLoadMeasurement = "Загрузить измерение…";
inline constexpr const char* MenuMeasurements = "Измерения…";
inline constexpr const char* MenuFitWalls = "Подогнать стены по измерению…";
inline constexpr const char* HintLoadMeasurement =
    "Наложить на график измеренную АЧХ: текстовый экспорт программы измерений или CSV с заголовком";
inline constexpr const char* HintMeasurements = "Список загруженных измерений: показать, скрыть, удалить";
inline constexpr const char* HintFitWalls =
    "Подобрать коэффициенты отражения стен так, чтобы расчет совпал с измерением";
inline constexpr const char* OpenMeasurementTitle = "Загрузить измерение";
inline constexpr const char* OpenMeasurementFilter = "Измерения|*.txt;*.csv;*.frd;*.dat|Все файлы|*.*";
// The limit of four is spelled out as a word, so it will not turn up in a search for the digit
// when the limit changes.
inline constexpr const char* MeasurementLimit =
    "Можно показать не более четырех измерений.\n\rУдалите одно из них, чтобы загрузить новое.";
// A file that cannot be read: MeasurementUnread, LineBreak, then either the whole-file reason or
// MeasurementLine, the line number, ": ", the reason, " — " and the line itself.
inline constexpr const char* MeasurementUnread = "Файл измерения не прочитан, ничего не изменено.";
// A faulty line is reported as, for example, "Строка 12: значение не является числом — abc 70".
// Reasons that follow a line number start in lower case without a full stop; whole-file reasons
// such as MeasurementCannotOpen are complete sentences.
inline constexpr const char* MeasurementLine = "Строка ";
inline constexpr const char* MeasurementCannotOpen = "Не удалось открыть файл.";
inline constexpr const char* MeasurementTooLarge = "Файл слишком велик для измерения.";
inline constexpr const char* MeasurementNotANumber = "значение не является числом";
inline constexpr const char* MeasurementTooFewValues = "нужны хотя бы частота и уровень";
inline constexpr const char* MeasurementBadFrequency = "частота должна быть больше 0 Гц";
// The wording covers a repeated frequency as well as a falling one: 100 Hz after 100 Hz is
// refused, so the rows have to rise strictly.
inline constexpr const char* MeasurementNotIncreasing = "частота не больше, чем в предыдущей строке";
inline constexpr const char* MeasurementNoColumns = "в заголовке нет столбцов частоты и уровня";
inline constexpr const char* MeasurementNoData = "В файле нет ни одной строки с данными.";
// The group and the microphone say which calculated curve the measurement belongs to; level
// alignment and the wall fit both depend on that pairing.
inline constexpr const char* MeasurementTargetTitle = "Где сделано измерение";
inline constexpr const char* LabelMeasurementGroup = "Набор ГГ:";
inline constexpr const char* LabelMeasurementMic = "Микрофон:";
inline constexpr const char* HintMeasurementGroup = "Набор громкоговорителей, который звучал при измерении";
inline constexpr const char* HintMeasurementMic = "Микрофон проекта, в точке которого сделано измерение";
inline constexpr const char* ButtonLoad = "Загрузить";
inline constexpr const char* MeasurementsTitle = "Измерения";
inline constexpr const char* HintMeasurementList =
    "Измерения на графике АЧХ (пунктир). Галочка: показать или скрыть";
inline constexpr const char* CheckAlignLevel = "Выравнивать уровень по расчету";
// One shift applies to the whole curve, so its shape is kept. If the calculated curve lies 5, 4
// and 6 dB above the measured one at three points, the measurement moves up by their mean, 5 dB.
inline constexpr const char* HintAlignLevel =
    "Сдвинуть каждое измерение на среднюю разность с расчетной кривой его набора и микрофона";
inline constexpr const char* HintRemoveMeasurement = "Убрать выбранное измерение с графика";
inline constexpr const char* ButtonLoadMeasurement = "Загрузить…";
inline constexpr const char* ButtonFitWalls = "Подогнать стены…";
// List entry: file name, " — ", group, ", ", microphone, ", ", then MeasurementShift with the
// offset and MeasurementDb, or MeasurementNoShift.
inline constexpr const char* MeasurementShift = "сдвиг ";
inline constexpr const char* MeasurementDb = " дБ";
inline constexpr const char* MeasurementNoShift = "без сдвига";
inline constexpr const char* FitTitle = "Подгонка стен по измерению";
inline constexpr const char* FitUse = "Измерения:";
inline constexpr const char* HintFitUse = "Измерения, по которым подбираются стены";
inline constexpr const char* FitSixWalls = "Шесть стен";
inline constexpr const char* HintFitSixWalls = "Подобрать коэффициент каждой стены";
inline constexpr const char* FitCommon = "Общий коэффициент";
// Walls marked as fixed are left out of the common value: with two of the six fixed, the other
// four share a single coefficient, so one number is fitted.
inline constexpr const char* HintFitCommon = "Подобрать один коэффициент для всех неотмеченных стен";
inline constexpr const char* FitFixed = "Не менять:";
inline constexpr const char* HintFitFixed = "Стена сохраняет свой коэффициент";
inline constexpr const char* FitBandLo = "От, Гц:";
inline constexpr const char* FitBandHi = "До, Гц:";
inline constexpr const char* HintFitBand = "Полоса частот, в которой сравниваются кривые";
inline constexpr const char* FitHighBound = "Допускать коэффициенты до ";       // followed by 0.99
inline constexpr const char* HintFitHighBound = "Иначе коэффициенты не выше ";  // followed by 0.95
// The reason is how slowly reflections fade near 1: to fall to a thousandth, a value multiplied by
// the coefficient at each reflection needs about 135 reflections at 0.95 and about 688 at 0.99.
inline constexpr const char* FitHighBoundNote = "Расчет при этом растет очень быстро.";
inline constexpr const char* FitStart = "Подогнать";
inline constexpr const char* HintFitStart = "Начать подбор коэффициентов";
inline constexpr const char* FitStop = "Стоп";
inline constexpr const char* HintFitStop = "Остановить и оставить лучший найденный вариант";
inline constexpr const char* FitApply = "Применить";
inline constexpr const char* HintFitApply = "Записать найденные коэффициенты в поля стен";
inline constexpr const char* FitUndo = "Отменить применение";
inline constexpr const char* HintFitUndo = "Вернуть коэффициенты, которые были до применения";
inline constexpr const char* FitClose = "Закрыть";
inline constexpr const char* FitColumnBefore = "До";
inline constexpr const char* FitColumnAfter = "После";
// The figure is a root mean square in dB, so large misses weigh more than small ones: differences
// of 3 and 4 dB give the root of (9 + 16) / 2, about 3.5 dB.
inline constexpr const char* FitRowFigure = "Отклонение, дБ";
inline constexpr const char* HintFitTable =
    "Коэффициенты и среднеквадратичное отклонение до и после подгонки";
inline constexpr const char* FitRunning = "Подгонка…";
inline constexpr const char* FitDone = "Готово";
inline constexpr const char* FitStopped = "Остановлено: показан лучший найденный вариант";
inline constexpr const char* FitNoMeasurement = "Отметьте хотя бы одно измерение.";
inline constexpr const char* FitBadBand =
    "Полоса частот задана неверно: нижняя частота должна быть меньше верхней.";
// The reasons below continue this sentence after the colon, hence their lower case and closing
// full stop. FitNoMeasurement and FitBadBand are complete sentences and are not meant to follow
// it.
inline constexpr const char* FitRefused = "Подгонка невозможна: ";
inline constexpr const char* FitNoRoom = "размер комнаты равен нулю.";
inline constexpr const char* FitNoLoudspeakers = "в наборе нет звучащих громкоговорителей.";
// Covers two cases, a measurement wholly outside the band and one with too few points in it. By
// this wording 4 points are refused and 5 are enough.
inline constexpr const char* FitNoOverlap =
    "измерение не заходит в полосу частот или в ней меньше 5 измеренных точек.";
inline constexpr const char* FitNothingFree = "все стены отмечены как неизменяемые.";
inline constexpr const char* FitBadWalls = "коэффициенты стен вне допустимых пределов.";
// The window as a user meets it: the hint of the microphone-line group.
inline constexpr const char* MicLineHint =
    "Введите координаты начала и конца линии, количество микрофонов и нажмите \"Создать\"";

}  // namespace zv::str
