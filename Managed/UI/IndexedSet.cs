using System;
using System.Collections;
using System.Collections.Generic;

namespace VantuEngine.UI.Collections
{
    // An ordered set with constant-time membership and removal; removal moves
    // the last element into the gap, so the order is not stable.
    public class IndexedSet<T> : IList<T>
    {
        readonly List<T> m_List = new List<T>();
        readonly Dictionary<T, int> m_Dictionary = new Dictionary<T, int>();

        public void Add(T item)
        {
            // The map keys on the element, so a null element is refused
            // before anything changes.
            if (item == null)
                throw new ArgumentNullException("item");
            if (m_Dictionary.ContainsKey(item))
                return;
            m_List.Add(item);
            m_Dictionary.Add(item, m_List.Count - 1);
        }

        public bool Remove(T item)
        {
            int index;
            if (item == null || !m_Dictionary.TryGetValue(item, out index))
                return false;
            RemoveAt(index);
            return true;
        }

        public IEnumerator<T> GetEnumerator()
        {
            throw new NotImplementedException("The requested feature is not implemented.");
        }

        IEnumerator IEnumerable.GetEnumerator()
        {
            return GetEnumerator();
        }

        public void Clear()
        {
            m_List.Clear();
            m_Dictionary.Clear();
        }

        public bool Contains(T item)
        {
            return item != null && m_Dictionary.ContainsKey(item);
        }

        public void CopyTo(T[] array, int arrayIndex)
        {
            m_List.CopyTo(array, arrayIndex);
        }

        public int Count { get { return m_List.Count; } }

        public bool IsReadOnly { get { return false; } }

        public int IndexOf(T item)
        {
            int index;
            if (item == null || !m_Dictionary.TryGetValue(item, out index))
                return -1;
            return index;
        }

        public void Insert(int index, T item)
        {
            throw new NotSupportedException(
                "Random Insertion is semantically invalid, since this structure does not guarantee ordering.");
        }

        public void RemoveAt(int index)
        {
            T item = m_List[index];
            m_Dictionary.Remove(item);
            int last = m_List.Count - 1;
            if (index == last)
            {
                m_List.RemoveAt(last);
                return;
            }
            T moved = m_List[last];
            m_List[index] = moved;
            m_Dictionary[moved] = index;
            m_List.RemoveAt(last);
        }

        public T this[int index]
        {
            get { return m_List[index]; }
            set
            {
                if (value == null)
                    throw new ArgumentNullException("value");
                T item = m_List[index];
                if (ReferenceEquals(item, value) || Equals(item, value))
                    return;
                // An element held elsewhere would then be held twice: it
                // leaves its old position first, as a removal does.
                int other;
                if (m_Dictionary.TryGetValue(value, out other))
                {
                    RemoveAt(other);
                    if (index == m_List.Count)
                        index = other;
                    item = m_List[index];
                }
                m_Dictionary.Remove(item);
                m_List[index] = value;
                m_Dictionary.Add(value, index);
            }
        }

        public void RemoveAll(Predicate<T> match)
        {
            int i = 0;
            while (i < m_List.Count)
            {
                T item = m_List[i];
                if (match(item))
                    Remove(item);
                else
                    i++;
            }
        }

        public void Sort(Comparison<T> sortLayoutFunction)
        {
            m_List.Sort(sortLayoutFunction);
            for (int i = 0; i < m_List.Count; ++i)
                m_Dictionary[m_List[i]] = i;
        }
    }
}
