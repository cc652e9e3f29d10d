#pragma once

// The JUCE modules the processor and the editor use. The code is written against
// the API common to JUCE 7 (Debian's) and JUCE 8; where the two differ, the
// difference is bridged here and nowhere else.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zentom14
{
// Replaces every parameter of a processor; JUCE 8 calls this setHostedParameterTree.
inline void replaceParameterTree(juce::AudioProcessor& processor, juce::AudioProcessorParameterGroup&& tree)
{
#if JUCE_MAJOR_VERSION >= 8
    processor.setHostedParameterTree(std::move(tree));
#else
    processor.setParameterTree(std::move(tree));
#endif
}
}
