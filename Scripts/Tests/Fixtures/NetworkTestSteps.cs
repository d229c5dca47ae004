using System.Collections;
using System.IO;
using VantuEngine;

// The steps the loopback peers of the network fixtures share: the test
// level entered without the joining handshake, waits bounded by the real
// clock, and a client's connection to the host whose port the port file
// names.
public static class NetworkTestSteps
{
    public static IEnumerator WaitFor(System.Func<bool> condition, float seconds)
    {
        float until = Time.realtimeSinceStartup + seconds;
        while (!condition() && Time.realtimeSinceStartup < until)
            yield return null;
    }

    // The peers meet without the joining handshake: the host's answer to a
    // connection would send the client away.
    public static IEnumerator EnterTestLevel()
    {
        Object.Destroy(GameRegistry.gameServer);
        Object.Destroy(GameRegistry.gameClient);
        Application.LoadLevel("networktest");
        yield return null;
        yield return null;
    }

    // Waits for the host to write its port, connects to it and waits until
    // the connection is up (or a minute has passed).
    public static IEnumerator Connect(GameTestDriver driver, string peer, string portFile)
    {
        yield return driver.StartCoroutine(WaitFor(() => File.Exists(portFile), 120));
        driver.Expect(peer + ": connecting", NetworkConnectionError.NoError,
                      Network.Connect("127.0.0.1", int.Parse(File.ReadAllText(portFile))));
        yield return driver.StartCoroutine(WaitFor(() => Network.isClient, 60));
    }
}
