// The editor's cost on the message thread: opening it (its sixteen images decoded)
// and painting the whole panel in the software renderer at the default and the
// largest size, with the built-in firmware booted.
//     RESULT editor_open_ms=<median of 5 openings>
//     RESULT paint_ms_default=<median of 200 paints at 1160 x 747>
//     RESULT paint_ms_max=<median of 200 paints at 2896 x 1816>

#include "ZentoM14Editor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double paintMs(ZentoM14Editor& editor, int width, int height, int count)
{
    editor.setSize(width, height);
    juce::Image image(juce::Image::RGB, width, height, true);
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
        times.push_back(juce::Time::getMillisecondCounterHiRes() - start);
    }
    return median(times);
}

}

int main()
{
    // Headless: no X server (JUCE takes ":0" for an empty DISPLAY).
    setenv("DISPLAY", ":65535", 1);
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File home = juce::File::createTempFile("editor-bench");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        ZentoM14Processor processor;
        processor.stopTimer();

        std::vector<double> opening;
        for (int i = 0; i < 5; ++i)
        {
            juce::ImageCache::releaseUnusedImages();
            const double start = juce::Time::getMillisecondCounterHiRes();
            auto editor = std::make_unique<ZentoM14Editor>(processor);
            opening.push_back(juce::Time::getMillisecondCounterHiRes() - start);
        }

        ZentoM14Editor editor(processor);
        editor.stopTimer();
        editor.timerCallback();
        const double defaultMs = paintMs(editor, 1160, 747, 200);
        const double maxMs = paintMs(editor, 2896, 1816, 200);
        std::printf("RESULT editor_open_ms=%.2f\n", median(opening));
        std::printf("RESULT paint_ms_default=%.3f\n", defaultMs);
        std::printf("RESULT paint_ms_max=%.3f\n", maxMs);
    }
    home.deleteRecursively();
    return 0;
}
