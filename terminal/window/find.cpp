// TForm1: Edit > Find. The find bar does the searching; the window opens it.

#include "terminal/window/Unit1.h"

#include "terminal/view/find_bar.h"

void TForm1::Find1Click() {
    FindBar->Open();
}
