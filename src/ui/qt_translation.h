// Qt's own texts (file dialogs, the text fields' context menu, standard buttons) in Russian, so
// that the whole window speaks one language whatever the system locale is.
#pragma once

class QCoreApplication;
class QTranslator;

namespace zv {

// Loads Qt's Russian translation (qtbase_ru from Qt's translations folder) into `app`, which owns
// it. Returns the installed translator, or null when the translation is not installed (the window
// then shows Qt's texts in English). UI thread, once, before the window is built.
QTranslator* InstallQtTranslation(QCoreApplication& app);

}  // namespace zv
