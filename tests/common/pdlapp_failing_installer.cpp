// Stands in for a pack installer that fails: extracts nothing, exits 3.
int main() {
    return 3;
}
