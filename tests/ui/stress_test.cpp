// Worker stress: hundreds of starts, restarts and stops of the AFC and map slots in a fixed
// pseudo-random order, with walls reflective enough that runs are still going when they are
// restarted, then the window is closed while some still run. Every wait must return, no result of
// a superseded run may arrive, and every slot must stay in a state its rules allow.
#include <QApplication>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

#include "platform/numbers.h"
#include "platform/worker_thread.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_until.h"
#include "tests/wait_worker.h"

namespace zv::testing {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Aborts the test program with a message when it is not fed within the limit: a wait that never
// returns would otherwise hang the suite until CTest's timeout.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Feed(std::string what) {
        std::lock_guard lock(mutex_);
        what_ = std::move(what);
        deadline_ = Clock::now() + limit_;
    }

  private:
    void Watch() {
        std::unique_lock lock(mutex_);
        deadline_ = Clock::now() + limit_;
        while (!stop_) {
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && !stop_ &&
                Clock::now() >= deadline_) {
                std::fprintf(stderr, "Watchdog: no progress for %lld s during: %s\n",
                             static_cast<long long>(limit_.count()), what_.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point deadline_;
    std::string what_ = "start";
    bool stop_ = false;
    std::thread thread_;
};

class WorkerStress : public WindowTest {
  protected:
    void TearDown() override {
        watchdog_.Feed("closing the window");  // waits for every worker still running
        WindowTest::TearDown();
    }

    void SetUp() override {
        WindowTest::SetUp();
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        for (double& w : p.ReflW) {
            w = 0.9;
        }
        p.Reflect = 0.9;
        // Group 2 is group 1 at twice the amplitude: its levels are 20 log10 2 higher everywhere.
        p.LS[0][0] = {1000, 2000, 1500, 1.0, 0};
        p.LS[0][1] = {1000, 2000, 1500, 2.0, 0};
        form->TabControl1->setCurrentIndex(2);
        form->BitBtn1->click();  // a second microphone in the list and the AFC selectors
        ASSERT_EQ(form->MicAFCComboBox[0]->count(), 3);
        p.Mic[0] = {2000, 2000, 1500};
        p.Mic[1] = {3500, 1200, 900};
        form->TabControl1->setCurrentIndex(3);
        form->ComboBox9->SetItemIndex(0);  // the coarsest map grid
        for (int s = 0; s < NumSlots; ++s) {
            Watch(s);
        }
    }

    void Watch(int s) {
        QObject::connect(form->OutAFCStatusEdit[s], &QLineEdit::textChanged,
                         [this, s](const QString& t) { AfcStatusChanged(s, t); });
        QObject::connect(form->OutAreaStatusEdit[s], &QLineEdit::textChanged,
                         [this, s](const QString& t) { AreaStatusChanged(s, t); });
    }

    // Runs inside the completion report, right after it stored the result.
    void AfcStatusChanged(int s, const QString& text) {
        if (closing_) {
            EXPECT_NE(text, Q(str::StatusDone)) << "AFC slot " << s << " completed while the window closed";
            return;
        }
        if (text == Q(str::StatusComputing)) {
            wallsAtStart_[s] = form->State().Project.ReflW[0];  // the worker is created right after
            return;
        }
        if (text != Q(str::StatusDone)) {
            return;
        }
        ++afcDone_;
        const TSimpleAfcThread* w = form->AfcWorker(s);
        ASSERT_NE(w, nullptr) << s;
        EXPECT_FALSE(w->Terminated()) << "a stopped run of AFC slot " << s << " reported its result";
        EXPECT_EQ(w->GrLS, form->GrLSAFCComboBox[s]->ItemIndex() - 1) << s;
        EXPECT_EQ(w->SelMic, form->MicAFCComboBox[s]->ItemIndex() - 1) << s;
        const TAppState& st = form->State();
        EXPECT_EQ(w->HiFreq, st.FreqPoints) << s;
        // The stored curve must be the one of the slot's configuration (with the walls of its start): the
        // same as every earlier result of that configuration, and 20 log10 2 above or below the other
        // group's.
        const std::vector<double> levels(st.AfcLevel[s].begin(), st.AfcLevel[s].begin() + st.FreqPoints + 1);
        const auto key = std::make_tuple(w->GrLS, w->SelMic, w->HiFreq, wallsAtStart_[s]);
        const auto [known, fresh] = reference_.try_emplace(key, levels);
        if (!fresh) {
            EXPECT_EQ(known->second, levels)
                << "AFC slot " << s << " group " << w->GrLS << " mic " << w->SelMic;
        }
        const auto other =
            reference_.find(std::make_tuple(1 - w->GrLS, w->SelMic, w->HiFreq, wallsAtStart_[s]));
        if (other != reference_.end()) {
            const double rise = 20 * std::log10(2.0) * (w->GrLS == 1 ? 1 : -1);
            for (std::size_t i = 0; i < levels.size(); i += 37) {
                ASSERT_NEAR(levels[i] - other->second[i], rise, 1e-9) << "AFC slot " << s << " index " << i;
            }
        }
    }

    void AreaStatusChanged(int s, const QString& text) {
        if (closing_) {
            EXPECT_NE(text, Q(str::StatusDone)) << "map slot " << s << " completed while the window closed";
            return;
        }
        if (text != Q(str::StatusDone)) {
            return;
        }
        ++areaDone_;
        const TSimpleAreaThread* w = form->AreaWorker(s);
        ASSERT_NE(w, nullptr) << s;
        EXPECT_FALSE(w->Terminated()) << "a stopped run of map slot " << s << " reported its result";
        EXPECT_EQ(w->GrLS, form->GrLSAreaComboBox[s]->ItemIndex() - 1) << s;
        // A frequency text that is not usable restarts nothing, so the running job may finish
        // with the one before; a usable one must be the run's.
        if (const auto f = ParseNumber(form->FreqAreaEdit[s]->text().toStdString(), DecimalSeparator());
            f && *f > 0) {
            EXPECT_EQ(w->Freq, *f) << s;
        }
    }

    // The states the job control allows between two user actions.
    void ExpectAllowedStates(int op) {
        static const QRegularExpression percent("^(100|[1-9]?[0-9])%$");
        const QStringList afcTexts = {"", Q(str::StatusComputing), Q(str::StatusDone), Q("Комн???"),
                                      Q("Нет ГГ")};
        const QStringList areaTexts = {"", Q(str::StatusComputing), Q(str::StatusDone), Q("Размеры"),
                                       Q("Нет ГГ")};
        for (int s = 0; s < NumSlots; ++s) {
            const TEdit* afc = form->OutAFCStatusEdit[s];
            const TEdit* area = form->OutAreaStatusEdit[s];
            const bool afcDone = afc->text() == Q(str::StatusDone);
            const bool areaDone = area->text() == Q(str::StatusDone);
            EXPECT_TRUE(afcTexts.contains(afc->text()) || percent.match(afc->text()).hasMatch())
                << "op " << op << " AFC slot " << s << ": " << afc->text().toStdString();
            EXPECT_TRUE(areaTexts.contains(area->text()) || percent.match(area->text()).hasMatch())
                << "op " << op << " map slot " << s << ": " << area->text().toStdString();
            EXPECT_EQ(afc->Bold(), afcDone) << "op " << op << " AFC slot " << s;
            EXPECT_EQ(area->Bold(), areaDone) << "op " << op << " map slot " << s;
            // The job control unticks a slot whenever it starts; only "Готово" ticks it. A map
            // slot whose restart stops early for want of a group or shift keeps its box.
            if (form->OutAFCCheckBox[s]->isChecked()) {
                EXPECT_TRUE(afcDone) << "op " << op << " AFC slot " << s << " ticked with "
                                     << afc->text().toStdString();
            }
            if (form->OutAreaCheckBox[s]->isChecked()) {
                EXPECT_TRUE(areaDone || area->text().isEmpty())
                    << "op " << op << " map slot " << s << " ticked with " << area->text().toStdString();
            }
            if (afcDone) {
                EXPECT_TRUE(form->AfcWorkerExists(s)) << "op " << op << " AFC slot " << s;
            }
        }
    }

    // Stops a running worker the way a restart does, timing the wait.
    template <class Worker>
    void StopAndTime(Worker* w) {
        if (w == nullptr || w->Finished()) {
            return;
        }
        const auto start = Clock::now();
        w->Terminate();
        ASSERT_TRUE(test::WorkerEnds(w, "the stopped worker"));
        const double ms = Ms(Clock::now() - start);
        longestStopMs_ = std::max(longestStopMs_, ms);
        ++stops_;
    }

    // A member, so that it also watches TearDown, where the window waits for its workers.
    Watchdog watchdog_{std::chrono::seconds(120)};
    std::map<std::tuple<int, int, int, double>, std::vector<double>> reference_;
    std::array<double, NumSlots> wallsAtStart_{};
    bool closing_ = false;
    int afcDone_ = 0;
    int areaDone_ = 0;
    int stops_ = 0;
    double longestStopMs_ = 0;
};

TEST_F(WorkerStress, RestartsAndCloseWhileRunning) {
    constexpr int Operations = 600;
    std::mt19937 random(20240611);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Choices weighted towards configurations that compute, so that many jobs run at once;
    // "-" and the silent groups 3 and 4 still come up.
    const std::array<int, 10> groups = {0, 1, 1, 1, 2, 2, 2, 3, 4, 1};
    const std::array<int, 10> mics = {0, 1, 1, 1, 1, 2, 2, 2, 2, 1};
    const std::array<QString, 9> freqs = {"63", Dec("250.5"), "1000", "125", "440", "", "abc", "-5", "0"};
    const std::array<QString, 7> shifts = {"1500", Dec("700.25"), "1000", "2500", "0", "", "x"};
    double longestOpMs = 0;

    for (int op = 0; op < Operations; ++op) {
        const int s = pick(NumSlots);
        const int kind = pick(100);
        char what[80];
        std::snprintf(what, sizeof what, "operation %d (kind %d, slot %d)", op, kind, s);
        watchdog_.Feed(what);
        if (op % 100 == 0) {
            // Phases of reflective walls, where restarts meet running jobs, and of duller walls,
            // where jobs finish between the actions and their results meet the restarts.
            form->EditSRReflect->setText(op % 200 == 0 ? Dec("0.9") : Dec("0.5"));
        }
        const auto start = Clock::now();
        if (kind < 22) {
            if (pick(2) == 0) {
                StopAndTime(form->AfcWorker(s));
            }
            form->GrLSAFCComboBox[s]->UserSelect(groups[pick(groups.size())]);
        } else if (kind < 40) {
            if (pick(2) == 0) {
                StopAndTime(form->AfcWorker(s));
            }
            form->MicAFCComboBox[s]->UserSelect(mics[pick(mics.size())]);
        } else if (kind < 54) {
            if (pick(2) == 0) {
                StopAndTime(form->AreaWorker(s));
            }
            form->GrLSAreaComboBox[s]->UserSelect(groups[pick(groups.size())]);
        } else if (kind < 68) {
            form->FreqAreaEdit[s]->setText(freqs[pick(freqs.size())]);
        } else if (kind < 78) {
            form->TransAreaEdit[s]->setText(shifts[pick(shifts.size())]);
        } else if (kind < 83) {
            form->Button7->click();  // restarts every stale AFC slot
        } else if (kind < 88) {
            form->Button8->click();  // restarts every stale map slot
        } else if (kind < 93) {
            // The same speed in another spelling: every slot turns stale, nothing restarts.
            form->EditSpeedSound->setText(op % 2 ? "343" : Dec("343.0"));
        } else if (kind < 95) {
            form->ComboBox5->UserSelect(pick(2) == 0 ? 0 : 2);  // a new grid restarts every AFC slot
        } else {
            form->ComboBox8->UserSelect(pick(3));  // a new orientation restarts every map slot
        }
        longestOpMs = std::max(longestOpMs, Ms(Clock::now() - start));
        QCoreApplication::processEvents();  // the event loop runs queued reports between actions
        ExpectAllowedStates(op);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }

    int running = 0;
    for (int s = 0; s < NumSlots; ++s) {
        running += (form->AfcWorker(s) && !form->AfcWorker(s)->Finished()) ? 1 : 0;
        running += (form->AreaWorker(s) && !form->AreaWorker(s)->Finished()) ? 1 : 0;
    }
    watchdog_.Feed("FormClose");
    closing_ = true;
    const auto closeStart = Clock::now();
    form->FormClose();
    const double closeMs = Ms(Clock::now() - closeStart);
    for (int s = 0; s < NumSlots; ++s) {
        EXPECT_FALSE(form->AfcWorkerExists(s)) << s;
        EXPECT_FALSE(form->AreaWorkerExists(s)) << s;
    }
    EXPECT_EQ(ReportQueue::DrainReports(), 0) << "a report was still queued after the window closed";
    std::printf(
        "[ stress   ] %d operations; %d AFC and %d map results; %d timed stops, longest %.1f ms; "
        "longest operation %.1f ms; closed with %d jobs running in %.1f ms\n",
        Operations, afcDone_, areaDone_, stops_, longestStopMs_, longestOpMs, running, closeMs);
}

}  // namespace
}  // namespace zv::testing

namespace zv::testing {
namespace {

// The heaviest enumerations the window can start: walls at 0.99, the finest grid and the densest
// map, jobs of many minutes. Once each job has shown progress it is stopped, and its thread must end
// within StopBound. The stop flag is polled inside the enumeration, so a stop takes milliseconds; the
// bound leaves room for a loaded machine, where the workers run at the lowest priority.
TEST_F(WorkerStress, AStopEndsTheHeaviestJobsAtOnce) {
    constexpr auto StopBound = std::chrono::seconds(10);
    TRoomProject& p = form->State().Project;
    for (double& w : p.ReflW) {
        w = 0.99;
    }
    form->ComboBox5->UserSelect(form->ComboBox5->count() - 1);
    form->ComboBox9->SetItemIndex(form->ComboBox9->count() - 1);
    form->GrLSAFCComboBox[0]->UserSelect(1);
    form->MicAFCComboBox[0]->UserSelect(1);
    form->TransAreaEdit[0]->setText("1500");
    form->FreqAreaEdit[0]->setText("1000");
    form->GrLSAreaComboBox[0]->UserSelect(1);
    const auto progressed = [](const TEdit* status) { return status->text().endsWith('%'); };
    const auto drain = [] { ReportQueue::DrainReports(); };
    watchdog_.Feed("the heaviest jobs");
    ASSERT_TRUE(test::WaitUntil(
        [&] { return progressed(form->OutAFCStatusEdit[0]) && progressed(form->OutAreaStatusEdit[0]); },
        drain))
        << "the jobs showed no progress";
    const std::pair<const char*, TWorkerThread*> jobs[] = {{"AFC", form->AfcWorker(0)},
                                                           {"map", form->AreaWorker(0)}};
    for (const auto& [name, w] : jobs) {
        ASSERT_FALSE(w->Finished()) << name;
        const auto start = Clock::now();
        w->Terminate();
        const bool ended = test::WaitUntil([w] { return w->Finished(); }, drain, StopBound);
        const double ms = Ms(Clock::now() - start);
        ASSERT_TRUE(ended) << "the " << name << " job still ran " << ms << " ms after its stop";
        ASSERT_TRUE(test::WorkerEnds(w, name));
        std::printf("[ stop     ] %s job at 0.99 stopped in %.2f ms\n", name, ms);
    }
    EXPECT_TRUE(progressed(form->OutAFCStatusEdit[0]));
}

}  // namespace
}  // namespace zv::testing
