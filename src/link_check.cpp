// The program of the link checks (src/CMakeLists.txt): it calls nothing; the
// check is that every object of one area links with the areas it names.
int main() { return 0; }
