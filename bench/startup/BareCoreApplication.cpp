// The baseline of --help and --version: a Qt application object without a
// display that prints one line and ends.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::puts("bare 1.0");
    return 0;
}
