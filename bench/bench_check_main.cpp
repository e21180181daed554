// The test build's program of every benchmark: it is built, never run, so that no benchmark falls
// behind the code it measures.
int main()
{
    return 0;
}
