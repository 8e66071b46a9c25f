// Screen painting: a full repaint of a screen full of text and the paint of a typical receive pass,
// with a naive per-cell painter and a bare fill as baselines measured in the same run.
//
// Each iteration is timed on its own, so besides Google Benchmark's mean the 50th and 99th
// percentiles are reported (counters p50_ms and p99_ms). Goals: full repaint p99 <= 4 ms, a pass
// that changes one 10-cell field <= 0.5 ms.

#include "terminal/screen_buffer.h"
#include "window/cell_style.h"
#include "window/ui/terminal_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr QSize kViewSize(1280, 1024);

// A busy host screen: every cell holds a visible character; a highlighted title row, a reverse
// message line, an underlined input field, a selection and the cursor.
void fillScreen(ScreenBuffer& screen) {
    static const char kText[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:;=+-*/()[]#@%&";
    const int n = static_cast<int>(sizeof(kText) - 1);
    for (int row = 0; row < ScreenBuffer::Rows; ++row)
        for (int col = 0; col < ScreenBuffer::Cols; ++col) {
            int32_t attr = 0;
            if (row == 0)
                attr = 1;
            else if (row == 23)
                attr = 7;
            else if (row == 20 && col >= 7 && col < 57)
                attr = 4;
            screen.put(col, row, kText[(row * 7 + col) % n], attr);
        }
    for (int col = 10; col < 30; ++col)
        screen.setSelected(col, 5, true);
    screen.ShownCursorRow = 20;
    screen.ShownCursorCol = 7;
    screen.takeDamage();
}

class CountingView : public TerminalView {
public:
    using TerminalView::TerminalView;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        TerminalView::paintEvent(event);
    }
};

bool showAndWait(QWidget& w) {
    w.show();
    QElapsedTimer t;
    t.start();
    while (!(w.windowHandle() && w.windowHandle()->isExposed()) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    return w.windowHandle() && w.windowHandle()->isExposed();
}

// Times each iteration of `body` and reports the percentiles as counters.
template <typename Body> void timeIterations(benchmark::State& state, Body&& body) {
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        ms.push_back(elapsed.count() * 1000.0);
    }
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
}

// The whole view rendered into an image: the paint itself, nothing of the window system.
void BM_FullRepaint_Render(benchmark::State& state) {
    const qreal dpr = static_cast<qreal>(state.range(0));
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(kViewSize);
    fillScreen(screen);
    QImage image((QSizeF(kViewSize) * dpr).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    view.render(&image); // lays out the glyphs once, as the first paint of a font does
    timeIterations(state, [&] { view.render(&image); });
}
BENCHMARK(BM_FullRepaint_Render)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("dpr")
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

// A full screen of text in a view that is shown on the (offscreen) display, paint counter at 0.
struct ShownScreen {
    ScreenBuffer screen;
    CountingView view{screen};

    bool ready(benchmark::State& state) {
        view.resize(kViewSize);
        fillScreen(screen);
        if (!showAndWait(view)) {
            state.SkipWithError("the view was never exposed");
            return false;
        }
        view.paints = 0;
        return true;
    }
};

// repaint() of a shown view: the paint event as the window system delivers it, backing store included.
void BM_FullRepaint_Shown(benchmark::State& state) {
    ShownScreen shown;
    if (!shown.ready(state))
        return;
    CountingView& view = shown.view;
    timeIterations(state, [&] { view.repaint(); });
    state.counters["paints_per_iteration"] =
        static_cast<double>(view.paints) /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_FullRepaint_Shown)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);

// One receive pass as the session runs it: a field of 10 cells changes, the pass ends with a flush,
// and the event loop delivers the update (and the listener's queued flush, which finds nothing).
void BM_ReceivePass_10Cells(benchmark::State& state) {
    ShownScreen shown;
    if (!shown.ready(state))
        return;
    ScreenBuffer& screen = shown.screen;
    CountingView& view = shown.view;
    int pass = 0;
    timeIterations(state, [&] {
        const char* field = (++pass & 1) ? "QSYSOPR   " : "*ALL      ";
        for (int i = 0; i < 10; ++i)
            screen.put(30 + i, 12, field[i], 4);
        view.flushDamage();
        QCoreApplication::sendPostedEvents();
    });
    state.counters["paints_per_iteration"] =
        static_cast<double>(view.paints) /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_ReceivePass_10Cells)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Baseline: the cell backgrounds alone, one fill per cell. No painter can do less.
void BM_Baseline_FillCells(benchmark::State& state) {
    QImage image(kViewSize, QImage::Format_RGB32);
    const int cw = kViewSize.width() / ScreenBuffer::Cols;
    const int ch = kViewSize.height() / ScreenBuffer::Rows;
    timeIterations(state, [&] {
        QPainter p(&image);
        for (int row = 0; row < ScreenBuffer::Rows; ++row)
            for (int col = 0; col < ScreenBuffer::Cols; ++col)
                p.fillRect(QRect(col * cw, row * ch, cw, ch), QColor(0, 0, 0));
    });
}
BENCHMARK(BM_Baseline_FillCells)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);

// Baseline: the obvious painter, each cell filled and its text drawn by QPainter::drawText under a
// clip, in the same font and colours.
void BM_Baseline_NaivePerCell(benchmark::State& state) {
    ScreenBuffer screen;
    TerminalView view(screen); // only for its font and cell size
    view.resize(kViewSize);
    fillScreen(screen);
    QImage image(kViewSize, QImage::Format_RGB32);
    const int cw = view.cellWidth();
    const int ch = view.cellHeight();
    QFont plain = view.cellFont();
    QFont underlined = plain;
    underlined.setUnderline(true);
    timeIterations(state, [&] {
        QPainter p(&image);
        for (int row = 0; row < ScreenBuffer::Rows; ++row)
            for (int col = 0; col < ScreenBuffer::Cols; ++col) {
                const ScreenBuffer::Cell& c = screen.cell(col, row);
                const CellStyle s =
                    cellStyle(c.attr, c.selected != 0, screen.isShownCursor(col, row), view.scheme());
                const QRect r(col * cw, row * ch, cw, ch);
                p.setClipRect(r);
                p.fillRect(r, QColor(s.background.r, s.background.g, s.background.b));
                p.setPen(QColor(s.text.r, s.text.g, s.text.b));
                p.setFont(s.underline ? underlined : plain);
                p.drawText(r, Qt::AlignLeft | Qt::AlignTop, QString(QChar(c.ch)));
            }
    });
}
BENCHMARK(BM_Baseline_NaivePerCell)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
