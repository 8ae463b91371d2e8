#include "partjoin/window/Form1.h"
#include "segqt/RunProgram.h"

int main(int argc, char* argv[]) {
    return segqt::RunProgram<partjoin::Form1>(argc, argv, "org.kalvoro.partjoin");
}
