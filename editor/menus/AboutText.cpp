/*
 * Assembles the About text from fixed wording, in which the contact address is the only part that
 * varies.
 */
#include "AboutText.h"

std::string buildAboutText(const std::string& contactAddress)
{
    // The compiler joins neighbouring literals without adding anything, so each piece must carry
    // its own trailing space or line break. The last piece has no full stop on purpose, because
    // the next statement ends that sentence.
    std::string text =
        "Brennamatic M14 is an independent recreation of Ordovane's Zentrola M14. Ordovane, and any company "
        "that "
        "took its place, has neither made nor backed it in any way.\n\n"
        "WHAT BELONGS TO ORDOVANE\n"
        "The Zentrola M14 is Ordovane's design and product; Ordovane no longer trades. The instrument's name "
        "and "
        "its panel design are Ordovane's and are carried only to keep the instrument playable. The firmware "
        "and "
        "the samples built into this program are not Ordovane's: they were written and synthesised for it. "
        "Firmware or sample images that a user supplies through ZM14_ROM_SOURCE_DIR belong to their holders. "
        "This program claims no ownership of Ordovane's material; the rights stay with their present "
        "holders, "
        "and the maker's and the instrument's names serve only to identify the instrument.\n\n"
        "WHAT DOES NOT\n"
        "The model of the electronics, the sound engine, the built-in firmware and samples and the "
        "application "
        "itself are Tessamor Audio's own work, with no code taken from Ordovane.\n\n"
        "FOR RIGHTS HOLDERS\n"
        "If you hold rights in the instrument or in Ordovane's material and have a concern, please get in "
        "touch";
    // The address is inserted as given, and both branches close the sentence, so the blank line
    // that follows starts a new paragraph either way.
    text += contactAddress.empty() ? "." : " at " + contactAddress + ".";
    text += "\n\nBuilt with JUCE. Thanks to the maker of the sound chip for the chip's documentation.";
    return text;
}
