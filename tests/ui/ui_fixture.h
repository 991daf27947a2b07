#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "painting/qt_text.h"
#include "platform/dialogs.h"
#include "ui/main_window.h"

namespace zv::testing {

// A number written with '.' as it is typed under the separator the suite runs with.
inline QString Dec(const char* text) {
    return QString::fromUtf8(text).replace('.', QChar(DecimalSeparator()));
}

// A fresh window per test, with recording dialogs.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { Open(); }
    void TearDown() override { form.reset(); }

    // A new window; `answers` are queued in its dialogs before start-up runs.
    void Open(std::optional<std::string> path = std::nullopt, std::deque<TMsgAnswer> answers = {}) {
        form.reset();
        auto d = std::make_unique<TRecordingDialogs>();
        d->Answers = std::move(answers);
        dialogs = d.get();
        form = std::make_unique<TForm1>(std::move(path), std::move(d));
    }

    template <class T>
    T* Find(const QString& name) const {
        return form->findChild<T*>(name);
    }

    std::unique_ptr<TForm1> form;
    TRecordingDialogs* dialogs = nullptr;
};

}  // namespace zv::testing
