// Texts of the subwoofer placement search: the button on the loudspeaker tab, its dialog and the
// crawl picture. The dialog shares its common buttons and band labels with the optimiser's
// (string_consts.h).
#pragma once

namespace zv::str {

inline constexpr const char* ButtonPlace = "Подобрать расстановку…";
inline constexpr const char* HintPlace =
    "Найти места для сабвуферов текущего набора, при которых АЧХ на выбранных местах слушателей "
    "самая одинаковая и ровная";
// The caption is PlaceCaption followed by the group number.
inline constexpr const char* PlaceCaption = "Подбор расстановки: набор ГГ ";

// The leading numbers are part of the text and give the order in which the dialog is filled in, so
// inserting or moving a group means renumbering the later ones by hand.
inline constexpr const char* PlaceGroupSeats = "1. Места:";
inline constexpr const char* PlaceGroupKeep = "2. Остаются на месте:";
inline constexpr const char* PlaceGroupBand = "3. Полоса:";
inline constexpr const char* PlaceGroupCandidates = "4. Где искать:";
inline constexpr const char* PlaceGroupOptions = "5. Подбор и карта:";
inline constexpr const char* PlaceGroupResult = "6. Лучшие расстановки:";

inline constexpr const char* PlaceRing = "Вдоль стен";
inline constexpr const char* PlaceBoxes = "В областях";
inline constexpr const char* PlaceLabelDistance = "От стен, мм:";
inline constexpr const char* PlaceLabelStep = "Шаг, мм:";
inline constexpr const char* PlaceLabelHeight = "Высота, мм:";
inline constexpr const char* PlaceAddBox = "+";
// This is the typographic minus, which matches the plus in width, not the ASCII hyphen; a text
// search for "-" does not find it.
inline constexpr const char* PlaceRemoveBox = "−";
inline constexpr const char* PlaceRefine = "Подобрать усиление";
inline constexpr const char* PlaceLabelBest = "Для лучших:";
inline constexpr const char* PlaceCrawl = "Карта обхода";
inline constexpr const char* PlaceCrawlAlone = "Один сабвуфер";
inline constexpr const char* PlaceCrawlWithOthers = "Ещё один к звучащим";

inline constexpr const char* PlaceColRank = "№";
inline constexpr const char* PlaceColPositions = "Положения (X; Y; Z), мм";
// The score with the gains as they stand now; PlaceColRefined is the score after tuning. Tuned
// layouts are ordered by the refined score, so the values in this column need not rise from row to
// row.
inline constexpr const char* PlaceColCurrent = "Оценка, дБ";
inline constexpr const char* PlaceColRefined = "После подбора, дБ";
inline constexpr const char* PlaceColSpread = "Разброс, дБ";

// The stage texts end in a colon and a space, so progress can be appended directly.
inline constexpr const char* PlaceStageResponses = "Отклики: ";
inline constexpr const char* PlaceStageLayouts = "Расстановки: ";
inline constexpr const char* PlaceStageRefinement = "Подбор усиления: ";
inline constexpr const char* PlaceStageCrawl = "Карта: ";
inline constexpr const char* PlaceDone = "Готово";
// A stop has two outcomes: at least one layout was scored and can be shown, or, with
// PlaceStoppedEarly, there is nothing to show or apply.
inline constexpr const char* PlaceStopped = "Остановлено: показаны лучшие найденные расстановки";
inline constexpr const char* PlaceStoppedEarly = "Остановлено до первой расстановки";
inline constexpr const char* PlaceApplied = "Применено";
inline constexpr const char* PlaceRestored = "Прежние положения восстановлены";

inline constexpr const char* PlaceBadSeats = "Не отмечено ни одного места";
inline constexpr const char* PlaceBadBand = "Неверная полоса частот";
inline constexpr const char* PlaceBadWeight = "Неверный вес неравномерности";
inline constexpr const char* PlaceNoRoom = "Размер комнаты равен нулю";
inline constexpr const char* PlaceNoSounding = "В наборе нет звучащих ГГ";
inline constexpr const char* PlaceNothingToPlace = "Все звучащие ГГ отмечены как остающиеся на месте";
// The 8 is written out in the text and is not derived from a constant, so a change of the limit
// has to be made here too.
inline constexpr const char* PlaceTooManySpeakers = "Переставлять можно не более 8 ГГ";
inline constexpr const char* PlaceBadRing = "Неверные расстояние, шаг или высота кольца у стен";
inline constexpr const char* PlaceBadBox = "Область выходит за пределы комнаты или задана неверно";
inline constexpr const char* PlaceBadBoxStep = "Неверный шаг в областях";
// Two subwoofers cannot share a place: by this wording 2 places for 3 subwoofers are refused,
// while 3 for 3 are enough.
inline constexpr const char* PlaceNoCandidates = "Мест для сабвуферов меньше, чем сабвуферов";
inline constexpr const char* PlaceTooManyCandidates = "Слишком много мест для сабвуферов: увеличьте шаг";
// Separate from the limit on places, because layouts grow much faster than places do: 4 subwoofers
// on 40 places already give 91390 choices, even without counting which subwoofer stands where.
inline constexpr const char* PlaceTooManyLayouts = "Слишком много расстановок";
inline constexpr const char* PlaceBadRefine = "Неверное число уточняемых расстановок";
inline constexpr const char* PlaceBadCrawl = "Неверные шаг или высота карты";

inline constexpr const char* PlaceHintSeats = "Микрофоны, на месте которых сидят слушатели";
inline constexpr const char* PlaceHintKeep =
    "Отмеченные ГГ стоят где стоят и звучат; остальные звучащие ГГ набора переставляются";
inline constexpr const char* PlaceHintBand = "Полоса, в которой сравниваются места";
// Corners and wall middles are named because the step alone can miss them. In a room 4000 mm deep
// with the ring 300 mm from the walls, that side of the ring is 3400 mm long; a 500 mm step from
// the corner gives 1500 and 2000 but not the middle at 1700.
inline constexpr const char* PlaceHintRing =
    "Искать на кольце вдоль стен; углы и середины стен кольца входят всегда";
inline constexpr const char* PlaceHintDistance = "Расстояние кольца от стен, мм";
inline constexpr const char* PlaceHintStep = "Шаг между соседними местами, мм";
inline constexpr const char* PlaceHintHeight = "Высота мест над полом, мм";
// A region may be flat: one equal pair of corner coordinates makes it a rectangle, two equal pairs
// a segment and three a point.
inline constexpr const char* PlaceHintBoxes =
    "Искать только в заданных областях: два противоположных угла каждой, мм (плоская область — "
    "прямоугольник, отрезок или точка)";
inline constexpr const char* PlaceHintBoxTable = "Области поиска: углы X0, Y0, Z0 и X1, Y1, Z1, мм";
inline constexpr const char* PlaceHintAddBox = "Добавить область (вся комната на высоте кольца)";
inline constexpr const char* PlaceHintRemoveBox = "Удалить выбранную область";
inline constexpr const char* PlaceHintRefine =
    "Для лучших расстановок подобрать усиление и задержки, как это делает подбор усиления, и "
    "упорядочить их по новой оценке";
inline constexpr const char* PlaceHintCrawl =
    "Оценка одного сабвуфера в каждой точке сетки на полу: то, что дает обход комнаты с "
    "сабвуфером";
inline constexpr const char* PlaceHintCrawlMode =
    "Один сабвуфер без остальных или еще один вдобавок к звучащим ГГ набора";
inline constexpr const char* PlaceHintRun = "Рассчитать отклики, перебрать расстановки и построить карту";
inline constexpr const char* PlaceHintStop = "Остановить расчет и показать лучшие найденные расстановки";
inline constexpr const char* PlaceHintApply =
    "Переставить ГГ по выбранной строке (и записать подобранные усиление и задержки, если они "
    "есть)";
inline constexpr const char* PlaceHintUndo = "Вернуть положения и значения, бывшие до применения";
inline constexpr const char* PlaceHintClose = "Закрыть окно подбора расстановки";
inline constexpr const char* PlaceHintTable =
    "Оценка = разброс между местами + вес × неравномерность, дБ; меньше — лучше";
// This is the legend of the picture, so the shading direction and the three marker shapes named
// here have to agree with what is drawn.
inline constexpr const char* PlaceHintMap =
    "Оценка сабвуфера в каждой точке пола: темнее — лучше. Кружки — места, кольца — выбранная "
    "расстановка, квадраты — ГГ, остающиеся на месте";

// The crawl picture's scale unit.
inline constexpr const char* PlaceScaleUnit = "дБ";

}  // namespace zv::str
