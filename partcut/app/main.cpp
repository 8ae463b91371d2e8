#include "partcut/window/Form1.h"
#include "segqt/RunProgram.h"

int main(int argc, char* argv[]) {
    return segqt::RunProgram<partcut::Form1>(argc, argv, "org.kalvoro.partcut");
}
