// quillion-cli: the console face of the program.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quillion-cli %s\n", QUILLION_VERSION);
    return 0;
  }
  std::fprintf(stderr, "quillion-cli: the calculation is not built yet\n");
  return 1;
}
