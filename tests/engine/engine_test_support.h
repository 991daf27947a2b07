// Helpers shared by the engine tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/trig_tables.h"

namespace zv::test {

// The sine and cosine tables, filled once for the whole test program.
inline const TTrigTables& SharedTrigTables() {
    static const std::unique_ptr<TTrigTables> tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

// Records the status texts a worker's reports set, and can act (stop the worker, say) from inside
// a report.
struct TTextRecorder {
    std::vector<std::string> Texts;
    std::function<void(const std::string&)> OnText;

    void Record(const std::string& text) {
        Texts.push_back(text);
        if (OnText) {
            OnText(text);
        }
    }
};

}  // namespace zv::test
