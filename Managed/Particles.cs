using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace VantuEngine
{
    public sealed class ParticleSystem : Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_Play();

        public void Play()
        {
            Play(true);
        }

        // With children: this system and the systems below it, each found
        // through a chain of game objects that all have one.
        public void Play(bool withChildren = true)
        {
            if (!withChildren)
            {
                Internal_Play();
                return;
            }
            foreach (ParticleSystem system in GetParticleSystems(this))
                system.Internal_Play();
        }

        internal static ParticleSystem[] GetParticleSystems(ParticleSystem root)
        {
            if (root == null)
                return null;
            List<ParticleSystem> systems = new List<ParticleSystem>();
            systems.Add(root);
            GetDirectParticleSystemChildrenRecursive(root.transform, systems);
            return systems.ToArray();
        }

        static void GetDirectParticleSystemChildrenRecursive(Transform transform, List<ParticleSystem> particleSystems)
        {
            IEnumerator children = transform.GetEnumerator();
            try
            {
                while (children.MoveNext())
                {
                    Transform child = (Transform)children.Current;
                    ParticleSystem system = child.gameObject.GetComponent<ParticleSystem>();
                    if (system != null)
                    {
                        particleSystems.Add(system);
                        GetDirectParticleSystemChildrenRecursive(child, particleSystems);
                    }
                }
            }
            finally
            {
                System.IDisposable disposable = children as System.IDisposable;
                if (disposable != null)
                    disposable.Dispose();
            }
        }
    }

    // One particle of a legacy particle emitter.
    public struct Particle
    {
        Vector3 m_Position;
        Vector3 m_Velocity;
        float m_Size;
        float m_Rotation;
        float m_AngularVelocity;
        float m_Energy;
        float m_StartEnergy;
        Color m_Color;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
        public float size { get { return m_Size; } set { m_Size = value; } }
        public float rotation { get { return m_Rotation; } set { m_Rotation = value; } }
        public float angularVelocity { get { return m_AngularVelocity; } set { m_AngularVelocity = value; } }
        public float energy { get { return m_Energy; } set { m_Energy = value; } }
        public float startEnergy { get { return m_StartEnergy; } set { m_StartEnergy = value; } }
        public Color color { get { return m_Color; } set { m_Color = value; } }
    }
}
