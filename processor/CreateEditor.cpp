#include "ZentoM14Processor.h"

// The processor's one link to an editor, kept apart so that the editor library can
// supply its own.
juce::AudioProcessorEditor* ZentoM14Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}
