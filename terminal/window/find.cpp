// TForm1: Edit > Find. The find bar does the searching; the window opens it.

#include "terminal/Unit1.h"

#include "terminal/find_bar.h"

void TForm1::Find1Click() {
    FindBar->Open();
}
