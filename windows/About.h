#pragma once
// TForm2: the About window.

#include <QDialog>

class QLabel;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    QLabel* Label6 = nullptr; // the light name, drawn first
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr; // the black name over it, 4 pixels up and left
    QLabel* Label2 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr; // "Ok"

    void Button1Click();
    int ShowModal() { return exec(); }
};
