/*
 * Offers the found update in a menu under the Update button and acts on the chosen row. The update
 * information is copied when the menu opens and travels with the callback, so the row acts on what
 * was displayed.
 */
#include "ZentoM14Editor.h"

#include "ThisBuild.h"
#include "UpdateCheck.h"
#include "UpdateMenuLogic.h"

void ZentoM14Editor::showUpdateMenu()
{
    if (audioProcessor.updateCheck == nullptr)
        return;
    const zentom14::UpdateCheck::UpdateInfo info = audioProcessor.updateCheck->getUpdateInfo();
    juce::PopupMenu menu;
    // The entries depend on whether there are notes and whether the download address is valid, so
    // the menu's rows can vary.
    for (const OptionsEntry& e :
         updateMenuEntries(info.version.toStdString(), thisVersion, info.notes.isNotEmpty(),
                           zentom14::UpdateCheck::isValidDownloadUrl(info.url)))
    {
        if (e.kind == OptionsEntry::header)
            menu.addSectionHeader(e.text);
        else if (e.kind == OptionsEntry::separator)
            menu.addSeparator();
        else
            menu.addItem(e.id, e.text);
    }
    juce::Component::SafePointer<ZentoM14Editor> editor(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&updateButton),
                       [editor, info](int result) { updateMenuResult(editor, info, result); });
}

void ZentoM14Editor::updateMenuResult(juce::Component::SafePointer<ZentoM14Editor> editor,
                                      const zentom14::UpdateCheck::UpdateInfo& info, int result)
{
    if (editor == nullptr)
        return;
    // These numbers must match the ids given by updateMenuEntries; a dismissed menu gives 0 and
    // ends in the default case.
    switch (result)
    {
        case 1:
            // The update check validates the address again and opens it without a shell.
            zentom14::UpdateCheck::openDownloadPage(info.url);
            break;
        case 2:
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon,
                                                   "What's new in " + info.version, info.notes, "OK",
                                                   editor.getComponent());
            break;
        case 3:
            // The version the menu showed, not whatever a later check may have found.
            if (auto* settings = editor->audioProcessor.settings.get())
            {
                settings->setValue("updateSkipped", info.version);
                settings->saveIfNeeded();
            }
            // Called directly because the editor's size has not changed, so JUCE would not run the
            // layout by itself. It runs even without settings.
            editor->resized();
            break;
        default: break;
    }
}
