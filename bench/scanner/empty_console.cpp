// The baseline of the tool's memory: a console program that does nothing,
// built and started as the tool is.
int main() {
    return 0;
}
