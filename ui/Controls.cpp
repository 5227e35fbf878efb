// The model of the controls added for the book maker: check boxes and the list box's selection.
#include "ui/Backend.h"
#include "ui/Ui.h"

namespace ui {

void CheckBox::SetCaption(const std::string& text) {
    if (text == caption_) return;
    caption_ = text;
    Changed(Prop::Caption);
}

void CheckBox::SetValue(bool v) {
    if (v == value_) return;
    value_ = v;
    Changed(Prop::Value);
    if (onClick_) onClick_();
}

void CheckBox::SetFont(const Font& f) {
    font_ = f;
    Changed(Prop::Font);
}

void ListBoxControl::SetListIndex(int index) {
    if (index < 0 || index >= ListCount()) index = -1;
    if (index == listIndex_) return;
    listIndex_ = index;
    Changed(Prop::Value);
    if (onClick_) onClick_();
}

}  // namespace ui
