#include "ZentoM14Editor.h"

// The processor's one link to an editor, compiled into the editor library so that
// the processor library does not depend on the editor.
juce::AudioProcessorEditor* ZentoM14Processor::createEditor()
{
    return new ZentoM14Editor(*this);
}
