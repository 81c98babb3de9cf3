#include "app/cli.h"

int main(int argc, char** argv) { return fmquill::run(argc, argv); }
