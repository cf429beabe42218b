#include "app/TAnaForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    orvento::TAnaForm form;
    form.showMaximized();
    return app.exec();
}
