// Script behaviours whose fields animation curves drive.
using VantuEngine;

namespace Fixtures
{
    public class AnimatedFields : ScriptBehaviour
    {
        public float speed = 1.5f;
        public bool flag;
        public Transform target;
        public int count;
    }

    public class DerivedAnimatedFields : AnimatedFields {}
}
