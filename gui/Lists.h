#pragma once
// Lists: a titled list box with one selected item, and the combo box that
// shows only its current choice and opens its list below itself.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "gui/Gui.h"

namespace zv::gui {

class ListBox : public Control {
public:
    using Callback = void (*)(std::int32_t oldIndex, std::int32_t newIndex, void* param);

    ListBox();

    void draw() override;
    bool onMouseDown(float x, float y) override;
    bool onMouseUp(float x, float y) override;
    bool onGuiAction(int action) override;
    bool onMouseDrag(float fromX, float fromY, float toX, float toY) override;
    // Nothing for an index not below the item count; otherwise stores it,
    // copies the item and runs the selection callback (also for the index
    // it already had).
    virtual void setSelection(std::uint32_t index);
    // Selects the row under the point.
    virtual void selectAt(float x, float y);

    std::int32_t addItem(const std::u16string& item);
    void addSecondItem(const std::u16string& item);
    // Empties both columns and writes 0 through the index; no callback.
    void clearItems();
    std::u16string getItem(std::uint32_t index) const { return mItems[index]; }
    std::int32_t getSelection() const { return *mSelectedIndex; }
    // An integer of the caller becomes the index (and is selected when it
    // lies inside the list); null returns to the list's own.
    void bindIndex(std::int32_t* index);
    // The first visible item and the number of visible rows.
    void visibleRows(std::int32_t& first, std::int32_t& rows) const;

    Callback mOnSelect = nullptr;
    void* mOnSelectParam = nullptr;
    Callback mOnChoose = nullptr;
    void* mOnChooseParam = nullptr;
    std::vector<std::u16string> mItems;
    std::vector<std::u16string> mSecondItems;
    float mSecondColumnX = 0.0f;
    std::int32_t mOwnIndex = 0;
    std::int32_t* mSelectedIndex = &mOwnIndex;
    std::u16string mSelectedText;
    float mSelectionColor[4];

protected:
    // Up or down by one with both callbacks and the focus sound.
    void moveSelection(std::int32_t to, bool choose);
    void synchronise();
};

class ComboBox : public ListBox {
public:
    ComboBox();

    void draw() override;
    void drawOverlay() override;
    bool onMouseDown(float x, float y) override;
    bool onMouseUp(float x, float y) override;
    bool onGuiAction(int action) override;
    void update(float seconds) override;
    void selectAt(float x, float y) override;

    bool mListOpen = false;
    float mListFade = 0.0f;
};

} // namespace zv::gui
